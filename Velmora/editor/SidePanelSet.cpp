// The editor's side-panel set.
#include "Velmora/editor/SidePanelSet.h"

#include <algorithm>

#include "Pravel/BaseWindow.h"
#include "Velmora/editor/AirStationPanel.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/GoalPanel.h"
#include "Velmora/editor/PlatformPanel.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/editor/ScenarioPanel.h"
#include "Velmora/editor/TextLabelPanel.h"

namespace {

// Builds the six panels of the column inside one parent window and swaps them by the kind of the
// map object given. The constructor fills m_panels and m_controls. After that, showing and
// applying both find their slot through SlotForKind, so an object is read back by the panel that
// displays it. HideAll and ShowFor keep m_shown and m_shownKind in step with the screen, and
// ShownName reads only those two.
std::vector<BaseWindow*> ChildWindows(BaseWindow* parent)
{
    std::vector<BaseWindow*> windows;
    for (size_t i = 0; i < parent->children.Count(); ++i)
        windows.push_back(parent->children.At(i));
    return windows;
}

} // namespace

SidePanelSet::SidePanelSet(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog) : m_document(document)
{
    // Which of the parent's windows each panel made, so a panel's controls can be told apart.
    auto make = [&](Slot slot, auto create) {
        // The list is copied before create() runs, because the new panel's controls are found as
        // the windows present afterwards but not before.
        const std::vector<BaseWindow*> before = ChildWindows(parent);
        m_panels[slot] = create();
        for (BaseWindow* w : ChildWindows(parent))
            if (std::find(before.begin(), before.end(), w) == before.end())
                m_controls[slot].push_back(w);
    };
    make(kPlatform, [&] { return std::make_unique<PlatformPanel>(parent, document, runDialog); });
    make(kCorridor, [&] { return std::make_unique<AirCorridorPanel>(parent, document, runDialog); });
    make(kGoal, [&] { return std::make_unique<GoalPanel>(parent, document, runDialog); });
    make(kStation, [&] { return std::make_unique<AirStationPanel>(parent, document); });
    make(kLabel, [&] { return std::make_unique<TextLabelPanel>(parent); });
    // Under the editor screen a choice in the tree selects on its map.
    auto* editor = dynamic_cast<MissionEditor*>(parent);
    // With a parent that is not a MissionEditor the cast gives null, and the scenario panel is
    // made without a map.
    make(kScenario, [&] { return std::make_unique<ScenarioPanel>(parent, document, editor ? editor->Map() : nullptr); });
}

SidePanelSet::~SidePanelSet() = default;

int32_t SidePanelSet::SlotForKind(int32_t kind)
{
    switch (kind) {
    case kEditorWaypoint:
    case kEditorPlatform: return kPlatform;
    case kEditorGoalMarker: return kGoal;
    case kEditorAirCorridor: return kCorridor;
    case kEditorAirStation: return kStation;
    case kEditorTextLabel: return kLabel;
    default: return -1;
    }
}

void SidePanelSet::HideAll(bool showScenario)
{
    // The loop counts on kScenario coming after every property panel in the enum.
    for (int32_t slot = kPlatform; slot < kScenario; ++slot)
        m_panels[static_cast<size_t>(slot)]->Hide();
    if (showScenario)
        m_panels[kScenario]->Show(nullptr);
    else
        m_panels[kScenario]->Hide();
    m_shown = showScenario ? kScenario : -1;
    m_shownKind = 0;
}

void SidePanelSet::ShowFor(EditorMapObject* object)
{
    // Clearing first means a null object or a kind without a panel ends with m_shown at -1, not
    // with the previous panel.
    HideAll(false);
    if (!object)
        return;
    const int32_t slot = SlotForKind(object->GetKind());
    if (slot < 0)
        return;
    m_panels[static_cast<size_t>(slot)]->Show(object);
    m_shown = slot;
    m_shownKind = object->GetKind();
}

void SidePanelSet::ApplyTo(EditorMapObject* object)
{
    if (!object)
        return;
    const int32_t slot = SlotForKind(object->GetKind());
    if (slot >= 0)
        m_panels[static_cast<size_t>(slot)]->Apply(object);
    m_document.modified = 1;
}

int32_t SidePanelSet::HandleCommand(int32_t command, int32_t value)
{
    // These four hear every command, shown or hidden, and their answers are dropped.
    for (Slot slot : {kPlatform, kCorridor, kGoal, kStation})
        m_panels[slot]->HandleCommand(command, value);
    return m_panels[kScenario]->HandleCommand(command, value);
}

const char* SidePanelSet::ShownName() const
{
    switch (m_shown) {
    // Waypoints and platforms share one panel, so only the stored kind tells them apart.
    case kPlatform: return m_shownKind == kEditorWaypoint ? "waypoint" : "platform";
    case kCorridor: return "corridor";
    case kGoal: return "goal";
    case kStation: return "station";
    case kLabel: return "label";
    case kScenario: return "scenario";
    default: return "none";
    }
}
