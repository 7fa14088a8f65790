// A pop-up panel holding a grid of bitmap buttons that works as a pick list, optionally as a
// radio group: a click on a button selects it, closes the panel and reports to the owner.
#pragma once
#include <cstdint>

#include "Pravel/PopUpPanel.h"

class RadioGroup;
class SimpleButton;

class PopUpButtonPanel : public PopUpPanel {
public:
    PopUpButtonPanel(BaseWindow* owner, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~PopUpButtonPanel() override;

    int32_t handleCommand(int32_t id, intptr_t value) override;
    void Conceal() override;
    void Reveal() override;

    void MakeRadioGroup(int32_t capacity);
    // A button sized from its strip in the panel's archive, at the next place of the grid: rows
    // fill from the left, and a button that would not fit starts the next row.
    SimpleButton* AddButton(const char* bitmap, int32_t buttonId, int32_t frameCount, int32_t selected, int32_t buttonEnabled,
                            const char* toolTip, uint32_t tipTextColour, uint32_t tipBackColour);
    void SelectButtonById(int32_t buttonId);
    void EnableButtonById(int32_t buttonId, int32_t flag);
    // A null text changes nothing.
    void SetButtonToolTip(int32_t buttonId, const char* text, uint32_t textColour, uint32_t backColour);

    int32_t isOpen = 1;
    int32_t nextX = 0, nextY = 0;
    RadioGroup* group = nullptr;
    SimpleButton* selectedButton = nullptr;
};
