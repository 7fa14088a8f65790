// Screen 23, the credits: the roles of the people who made the game roll upward over a picture
// with music; the program ends when the roll is over, at a click, or at Space or Enter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class ScrollingTextList;

struct CreditsLine {
    enum Kind : int32_t { kEmpty, kMajor, kRole, kName, kPlain };
    Kind kind;
    int32_t textId; // 0: text is the line
    const char* text;
};
// The roll, top to bottom.
const std::vector<CreditsLine>& CreditsRoll();

class CreditsScreen : public BaseWindow {
public:
    static constexpr int32_t kRollMs = 95000;
    static constexpr uint32_t kMajorColour = 0xC8FFFF, kRoleColour = 0xFFDCB4;

    CreditsScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~CreditsScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    ScrollingTextList* roll = nullptr;
    // What ends the program; the shell's DestroyMainWindow when null.
    void (*endProgram)() = nullptr;

private:
    void End();
    bool ended = false;
};
