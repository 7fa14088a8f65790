// Steps on the editor screen's side panels: the selection that chooses a panel, the panel's
// controls printed and driven as the user drives them, and its edits applied.
#include <cstdio>
#include <string>

#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/PlatformPanel.h"
#include "Velmora/editor/SidePanelSet.h"
#include "tools/missionedit/ControlSteps.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

namespace {

// The K-th revealed control with that id at or under window, static texts not counted.
BaseWindow* FindShownControl(BaseWindow* window, int32_t id, int32_t& k)
{
    if (!window->visible)
        return nullptr;
    if (window->id == id && window->GetTypeCode() != kWidgetStaticText && --k == 0)
        return window;
    for (size_t i = 0; i < window->children.Count(); ++i)
        if (BaseWindow* found = FindShownControl(window->children.At(i), id, k))
            return found;
    return nullptr;
}

// `panel KIND PAGE N COUNT` of the panel shown.
void PrintPanelLine(const SidePanelSet& panels)
{
    const int32_t slot = panels.ShownSlot();
    const EditorPanel* shown = slot >= 0 ? panels.Panel(slot) : nullptr;
    const int32_t count = shown ? shown->PageCount() : 0;
    const int32_t page = shown ? shown->PageIndex() : 0;
    std::printf("panel %s %d %d %d\n", panels.ShownName(), page, count > 0 ? shown->PageNumber() : 0, count);
}

} // namespace

bool Session::PanelStep(const Step& w)
{
    if (w[0] != "panel")
        return false;
    NeedScreen("panel");
    SidePanelSet* panels = m_editor->Panels();
    if (!panels)
        throw StepError{"the editor screen has no side panels yet"};
    const size_t n = w.size();
    const std::string what = n > 1 ? w[1] : "show";
    // ID or ID.K among the revealed controls of the panel shown.
    auto control = [&](const std::string& word) {
        const size_t dot = word.find('.');
        const long id = Integer(word.substr(0, dot));
        const long k = dot == std::string::npos ? 1 : Integer(word.substr(dot + 1));
        int32_t left = static_cast<int32_t>(std::clamp(k, 1L, 1000L));
        BaseWindow* found = nullptr;
        if (panels->ShownSlot() >= 0 && id >= INT32_MIN && id <= INT32_MAX)
            for (BaseWindow* c : panels->Controls(panels->ShownSlot()))
                if ((found = FindShownControl(c, static_cast<int32_t>(id), left)) != nullptr)
                    break;
        if (!found)
            throw StepError{"no control " + word + " on the " + panels->ShownName() + " panel"};
        return found;
    };
    if (what == "show") {
        PrintPanelLine(*panels);
    } else if (what == "apply") {
        panels->ApplyTo(m_document->selection);
    } else if (what == "ctl") {
        if (panels->ShownSlot() >= 0)
            PrintControls(m_editor, panels->Controls(panels->ShownSlot()));
    } else if (what == "items" && n >= 3) {
        PrintItems(m_editor, control(w[2]), w[2]);
    } else if (what == "pick" && n >= 4) {
        PickItem(m_editor, control(w[2]), w[2], w[3]);
    } else if (what == "type" && n >= 4) {
        if (!TypeInto(control(w[2]), w[2], w[3]))
            throw StepError{w[2] + " is not a text box"};
    } else if (what == "press" && n >= 3) {
        BaseWindow* c = control(w[2]);
        c->WMLButtonDown(c->w / 2, c->h / 2);
        c->WMLButtonUp(c->w / 2, c->h / 2);
        Flush();
        PrintPanelLine(*panels);
    } else if (n == 2 && (what == "none" || what.find_first_not_of("0123456789") == std::string::npos)) {
        // As a click on the map selects it: the old selection's edits applied, the new one shown.
        m_editor->Map()->Select(what == "none" ? nullptr : Object(what));
        Flush();
        PrintPanelLine(*panels);
    } else {
        throw StepError{"panel takes SERIAL, none, show, apply, ctl, items ID, type ID TEXT, pick ID CHOICE or press ID"};
    }
    return true;
}

} // namespace missionedit
