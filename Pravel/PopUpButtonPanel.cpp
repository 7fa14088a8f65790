// The button panel and its buttons, which take presses only while the panel is open.
#include "Pravel/PopUpButtonPanel.h"

#include <optional>

#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"

namespace {

// Lays out a grid of buttons in a panel and turns a press on one into a selection and a command to
// the owner. AddButton creates each button at the next free place and, if there is a radio group,
// joins it to that group. A press goes through PanelButton, which passes it on only while isOpen
// is set. The command then reaches handleCommand, which records the selection before the base
// class closes the panel and reports.
class PanelButton : public SimpleButton {
public:
    PanelButton(PopUpButtonPanel* owner, int32_t buttonId, int32_t px, int32_t py, const char* bitmapName, int32_t frames)
        : SimpleButton(owner, buttonId, px, py, bitmapName, frames, kPush), panel(owner)
    {
    }
    void WMLButtonDown(int32_t px, int32_t py) override
    {
        // Conceal clears isOpen at once, while the closing timer may still be running, so a press
        // in that time is dropped.
        if (panel->isOpen)
            SimpleButton::WMLButtonDown(px, py);
    }
    PopUpButtonPanel* panel;
};

} // namespace

PopUpButtonPanel::PopUpButtonPanel(BaseWindow* owner, const char* panelName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t panelId)
    : PopUpPanel(owner, panelName, px, py, pw, ph, panelId)
{
}

PopUpButtonPanel::~PopUpButtonPanel()
{
    // The buttons go with the window after the group: they must not reach it then.
    for (size_t i = 0; i < children.Count(); ++i)
        if (auto* button = dynamic_cast<BButton*>(children.At(i)))
            button->SetGroupOf(nullptr);
    delete group;
    group = nullptr;
}

// A second call keeps the existing group and ignores the new capacity. Call it before AddButton,
// because only buttons added afterwards join the group.
void PopUpButtonPanel::MakeRadioGroup(int32_t capacity)
{
    if (group)
        return;
    group = new RadioGroup(capacity, 0);
}

SimpleButton* PopUpButtonPanel::AddButton(const char* bitmapName, int32_t buttonId, int32_t frameCount, int32_t selected,
                                          int32_t buttonEnabled, const char* toolTip, uint32_t tipTextColour, uint32_t tipBackColour)
{
    PanelButton* button = nullptr;
    {
        // The panel's archive is selected only until this block ends, just long enough for the
        // button to load its strip. SetArchiveName must therefore come before AddButton.
        std::optional<ArchiveScope> own;
        if (!archiveName.empty())
            own.emplace(archiveName.c_str());
        button = new PanelButton(this, buttonId, nextX, nextY, bitmapName, frameCount);
    }
    // The grid counts in the buttons' own, display sizes: a scaled panel scaled the button's
    // place from the design screen, which would scale each step of the grid twice.
    button->MoveWindow(nextX, nextY, -1, -1);
    nextX += button->w;
    // The next button is taken to be as wide as this one. With w 200 and buttons of 60, the third
    // leaves nextX at 180, and 180 + 60 exceeds 200, so the fourth starts a new row.
    if (w < nextX + button->w) {
        nextX = 0;
        nextY += button->h;
    }
    if (group) {
        group->Add(button);
        if (selected)
            group->Select(button);
    }
    if (selected)
        selectedButton = button;
    button->Enable(buttonEnabled);
    if (toolTip && toolTip[0]) {
        button->SetToolTip(toolTip);
        button->SetToolTipTextColor(tipTextColour);
        button->SetToolTipBackColor(tipBackColour);
    }
    return button;
}

void PopUpButtonPanel::SelectButtonById(int32_t buttonId)
{
    // An unknown id, or one of a child that is not a SimpleButton, leaves the selection as it was.
    auto* button = dynamic_cast<SimpleButton*>(FindChildById(buttonId));
    if (!button)
        return;
    if (group) {
        group->ClearSelection();
        group->Select(button);
    }
    selectedButton = button;
}

void PopUpButtonPanel::EnableButtonById(int32_t buttonId, int32_t flag)
{
    if (auto* button = dynamic_cast<BaseWidget*>(FindChildById(buttonId)))
        button->Enable(flag);
}

void PopUpButtonPanel::SetButtonToolTip(int32_t buttonId, const char* text, uint32_t textColour, uint32_t backColour)
{
    auto* button = dynamic_cast<BaseWidget*>(FindChildById(buttonId));
    if (!button || !text)
        return;
    button->SetToolTip(text);
    button->SetToolTipTextColor(textColour);
    button->SetToolTipBackColor(backColour);
}

int32_t PopUpButtonPanel::handleCommand(int32_t command, intptr_t value)
{
    // The low 16 bits carry the button's id: 0x00020065 selects button 0x65. The selection comes
    // first because the base call reports to the owner, who can then read selectedButton.
    SelectButtonById(command & 0xFFFF);
    return PopUpPanel::handleCommand(command, value);
}

void PopUpButtonPanel::Conceal()
{
    isOpen = 0;
    PopUpPanel::Conceal();
}

void PopUpButtonPanel::Reveal()
{
    isOpen = 1;
    PopUpPanel::Reveal();
}
