// The controls of a dialog or panel as the tool prints and drives them.
#include "tools/missionedit/ControlSteps.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/TreeList.h"
#include "Pravel/Scroller.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TreeList.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorPanel.h"
#include "tools/missionedit/Session.h"
#include "tools/missionedit/StepWords.h"

namespace missionedit {

namespace {

// A control's entries, whichever of the three kinds holds them.
struct Entries {
    // Each is null unless the control is of that kind. The methods test them in the same order,
    // combo, list, selector, so they agree on which one answers. The pointers are borrowed from
    // the dialog.
    ComboBox* combo = nullptr;
    listbox* list = nullptr;
    DropDownSelector* selector = nullptr;

    explicit Entries(BaseWindow* c)
        : combo(dynamic_cast<ComboBox*>(c)), list(dynamic_cast<listbox*>(c)), selector(dynamic_cast<DropDownSelector*>(c))
    {
    }
    bool Any() const { return combo || list || selector; }
    // With no kind matched the count is 0 and the choice -1, so loops over the entries do nothing.
    int32_t Count() const { return combo ? combo->GetItemCount() : list ? list->GetItemCount() : selector ? selector->GetItemCount() : 0; }
    int32_t Chosen() const { return combo ? combo->GetSelectedIndex() : list ? list->GetSelectedIndex() : selector ? selector->GetSelectedIndex() : -1; }
    int32_t Data(int32_t i) const { return combo ? combo->GetItemData(i) : list ? list->GetItemData(i) : selector ? selector->GetItemData(i) : 0; }
    // The buffer starts zeroed, so a getter that writes nothing gives an empty string. Text is
    // limited to what fits in 512 bytes.
    std::string Text(int32_t i) const
    {
        char buffer[512] = {};
        if (combo)
            combo->GetItemText(i, buffer, sizeof buffer);
        else if (list)
            list->GetItemText(i, buffer, sizeof buffer);
        else if (selector)
            selector->GetItemText(i, buffer, sizeof buffer);
        return buffer;
    }
};

// The root may have its own words for an entry's data; when it has none, the number is printed.
// FindEntry compares with this same text, so what an item line shows can be used after data= in a
// pick.
std::string DataText(BaseWindow* root, BaseWindow* control, const Entries& entries, int32_t index)
{
    std::string text;
    if (auto* names = dynamic_cast<EditorItemNames*>(root); names && names->ItemDataText(control->id, index, text))
        return text;
    return std::to_string(entries.Data(index));
}

// The kind word of a control, or nullptr for a window that only holds others.
const char* KindOf(BaseWindow* c)
{
    // The first cast that fits decides, so a class derived from another one in this list has to be
    // tested ahead of it.
    if (dynamic_cast<EditControl*>(c))
        return "spin";
    if (dynamic_cast<ComboBox*>(c))
        return "combo";
    if (dynamic_cast<DropDownSelector*>(c))
        return "selector";
    if (dynamic_cast<listbox*>(c))
        return "list";
    if (dynamic_cast<TreeList*>(c))
        return "tree";
    if (dynamic_cast<TimeField*>(c))
        return "time";
    if (dynamic_cast<EditBox*>(c))
        return "edit";
    // Membership of a group wins over the toggle mode: a grouped button is a radio whatever its
    // mode.
    if (auto* b = dynamic_cast<SimpleButton*>(c))
        return b->group ? "radio" : b->toggleMode != SimpleButton::kPush ? "check" : "button";
    if (dynamic_cast<BButton*>(c))
        return "button";
    return nullptr;
}

void PrintControl(BaseWindow* c, const char* kind, int32_t x, int32_t y)
{
    std::string state, text;
    auto* widget = dynamic_cast<BaseWidget*>(c);
    // A window that is not a BaseWidget has no enabled flag and counts as enabled.
    const std::string enabled = std::string("enabled=") + (widget && !widget->enabled ? "0" : "1");
    if (auto* spin = dynamic_cast<EditControl*>(c)) {
        // A spin without its edit box prints an empty state and text.
        if (spin->edit) {
            state = ColourWord(spin->edit);
            text = spin->edit->GetText();
        }
    } else if (auto* box = dynamic_cast<EditBox*>(c)) {
        state = ColourWord(box);
        text = box->GetText();
    } else if (Entries entries(c); entries.Any()) {
        const int32_t chosen = entries.Chosen();
        state = "chosen=" + std::to_string(chosen);
        // A combo with a text field shows what the field holds, which need not be the chosen
        // entry's text.
        if (entries.combo && entries.combo->text)
            text = entries.combo->text->GetText();
        else if (chosen >= 0)
            text = entries.Text(chosen);
    } else if (auto* tree = dynamic_cast<TreeList*>(c)) {
        state = enabled;
        if (tree->selectedNode)
            text = tree->selectedNode->text;
    } else if (std::string(kind) == "check" || std::string(kind) == "radio") {
        // The cast rests on the kind word: KindOf gives check and radio only to a SimpleButton.
        state = "state=" + std::to_string(static_cast<BaseWidget*>(c)->GetState());
    } else {
        state = enabled;
    }
    std::printf("ctl %d %s %d %d %s %s\n", c->id, kind, x, y, state.c_str(), Quoted(text).c_str());
}

// Declared ahead because PrintWindow and PrintUnder call each other down the window tree.
void PrintUnder(BaseWindow* root, BaseWindow* window);

// A hidden window ends the descent, so its children are not printed either. A window with a kind
// gives one line and its parts are not visited; a window without one prints nothing itself and
// passes on to its children. With the root at 100,50 a control at 130,90 prints as 30 40.
void PrintWindow(BaseWindow* root, BaseWindow* c)
{
    if (!c->visible)
        return;
    // Windows hold screen positions: printed from the root's corner.
    const int32_t x = c->x - root->x, y = c->y - root->y;
    if (auto* label = dynamic_cast<StaticText*>(c)) {
        std::printf("label %d %d %s\n", x, y, Quoted(label->GetText()).c_str());
    } else if (const char* kind = KindOf(c)) {
        PrintControl(c, kind, x, y);
    } else if (!dynamic_cast<Scroller*>(c)) {
        PrintUnder(root, c);
    }
}

void PrintUnder(BaseWindow* root, BaseWindow* window)
{
    for (size_t i = 0; i < window->children.Count(); ++i)
        PrintWindow(root, window->children.At(i));
}

// The entry a pick names: a number is its index, data=N the entry whose printed data is N, else its text.
int32_t FindEntry(BaseWindow* root, BaseWindow* control, const Entries& entries, const std::string& choice)
{
    long index = -1;
    // A whole number is taken as an index and nothing else: out of range it gives -1, with no
    // second try as text. An entry whose text is "12" is therefore picked by its index or its
    // data.
    if (ParseWholeNumber(choice, index))
        return index >= 0 && index < entries.Count() ? static_cast<int32_t>(index) : -1;
    const bool byData = choice.rfind("data=", 0) == 0;
    // "data=7" is compared from its sixth character on, as "7". Among equal entries the first
    // wins.
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (byData ? DataText(root, control, entries, i) == choice.substr(5) : entries.Text(i) == choice)
            return i;
    return -1;
}

// A click on the entry's row of an open list, scrolled to show it first.
void ClickRow(listbox* list, int32_t index)
{
    // With top 3 and 5 visible rows, entries 3 to 7 need no scrolling, while entry 9 does. At
    // least one row is assumed, so that the range is not empty.
    const int32_t rows = std::max(1, list->GetVisibleRowCount());
    if (index < list->GetTopIndex() || index >= list->GetTopIndex() + rows)
        list->SetTopIndex(index);
    // Never a double click with an earlier pick.
    listbox::ResetClicks();
    // The press lands in the middle of the row: entry 5 with top 3 and a line height of 16 gives 2
    // * 16 + 8 = 40. The top index is asked for again because SetTopIndex may just have moved it.
    // Callers make sure that lineHeight is positive.
    list->WMLButtonDown(1, (index - list->GetTopIndex()) * list->lineHeight + list->lineHeight / 2);
}

} // namespace

std::string ColourWord(const EditBox* box)
{
    char buffer[32];
    // Only the low 24 bits are printed, so 0xFF00FF00 gives colour=0x00FF00.
    std::snprintf(buffer, sizeof buffer, "colour=0x%06X", static_cast<unsigned>(box->textColour & 0xFFFFFF));
    return buffer;
}

// Starts at the children, so the root gets no line of its own and its visible flag is not looked
// at.
void PrintControls(BaseWindow* root)
{
    PrintUnder(root, root);
}

// Prints the given windows themselves, hidden ones left out, with positions still counted from the
// root's corner.
void PrintControls(BaseWindow* root, const std::vector<BaseWindow*>& windows)
{
    for (BaseWindow* c : windows)
        PrintWindow(root, c);
}

void PrintItems(BaseWindow* root, BaseWindow* control, const std::string& id)
{
    const Entries entries(control);
    if (!entries.Any())
        throw StepError{id + " has no entries"};
    // With nothing chosen this is -1, which equals no index, so no line gets the mark.
    const int32_t chosen = entries.Chosen();
    for (int32_t i = 0; i < entries.Count(); ++i)
        std::printf("item %s %d %s %s%s\n", id.c_str(), i, DataText(root, control, entries, i).c_str(), Quoted(entries.Text(i)).c_str(),
                    i == chosen ? " chosen" : "");
}

// An unknown entry throws before the control is touched. A disabled control is left as it is
// without an error, and the line printed at the end tells the choice the control really has, which
// may differ from the one asked for.
void PickItem(BaseWindow* root, BaseWindow* control, const std::string& id, const std::string& choice)
{
    const Entries entries(control);
    if (!entries.Any())
        throw StepError{id + " has no entries"};
    const int32_t index = FindEntry(root, control, entries, choice);
    if (index < 0)
        throw StepError{"no entry " + choice + " in " + id};
    if (ComboBox* combo = entries.combo) {
        if (combo->enabled && combo->list) {
            // The list has to be open for the click to land on it; one that is already open is not
            // toggled, as that would close it.
            if (!combo->IsOpen())
                combo->ToggleList(false);
            // With a line height of 0 each entry would map to position 0 and no click could tell
            // them apart. The steps of a click are then made by hand: select, close the list, tell
            // the combo.
            if (combo->list->lineHeight > 0) {
                ClickRow(combo->list, index);
            } else {
                combo->list->SelectItem(index);
                combo->ToggleList(true);
                SendWindowCommand(combo, combo->id, ComboBox::kItemChosen);
            }
        }
    } else if (listbox* list = entries.list) {
        if (list->enabled && list->lineHeight > 0)
            ClickRow(list, index);
    } else if (entries.selector->enabled) {
        // The selector is not null here: Any() held, and the other two kinds were ruled out above.
        entries.selector->ChooseFromList(index);
    }
    const int32_t chosen = entries.Chosen();
    std::printf("picked %s %d %s %s\n", id.c_str(), chosen, chosen >= 0 ? DataText(root, control, entries, chosen).c_str() : "-",
                Quoted(chosen >= 0 ? entries.Text(chosen) : "").c_str());
}

// Walks the tree depth first with a stack, pushing in reverse so that the first root or child is
// popped first. Roots A (children B, C) and D give A 0, B 1, C 1, D 0. Collapsed nodes are
// included, so a node's position in the result does not change when branches open or close.
std::vector<std::pair<TreeNode*, int32_t>> AllNodes(const TreeList& tree)
{
    std::vector<std::pair<TreeNode*, int32_t>> out, pending;
    for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it)
        pending.emplace_back(*it, 0);
    while (!pending.empty()) {
        // Copied out of the vector, because pop_back and the pushes below would leave a reference
        // dangling.
        auto [node, depth] = pending.back();
        pending.pop_back();
        out.emplace_back(node, depth);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
    return out;
}

// A spin is typed into through its edit box. The result is false, with nothing printed, when there
// is no box to type into.
bool TypeInto(BaseWindow* control, const std::string& id, const std::string& text)
{
    auto* spin = dynamic_cast<EditControl*>(control);
    auto* box = spin ? spin->edit : dynamic_cast<EditBox*>(control);
    if (!box)
        return false;
    box->SetText("");
    // Each byte goes through the box's own key handling, so the printed field can differ from the
    // text asked for. As unsigned char, byte 0xE9 arrives as 233 and not as a negative number.
    for (unsigned char ch : text)
        box->WMChar(ch, 0);
    std::printf("field %s %s %s\n", id.c_str(), Quoted(box->GetText()).c_str(), ColourWord(box).c_str());
    return true;
}

} // namespace missionedit
