// Pop-up panels: windows that open over everything else, take all input while open and close
// when the user clicks them or one of their controls, telling their owner.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWindow.h"

class BaseWidget;

// Sent to the owner after a panel closed: ((panel id << 16) | this, 0).
constexpr int32_t kPanelClosedCommand = 9994;

class PopUpPanel : public BaseWindow {
public:
    // x and y are screen coordinates; the owner is the parent link and receives the commands.
    PopUpPanel(BaseWindow* owner, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
    ~PopUpPanel() override;

    void Draw(int32_t force) override;
    int32_t DrawWindow(GxImage3* surface) override;
    void loadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    // Screen coordinates, as the constructor's; a new h is the full height, a new y the top.
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // Close: hidden, and the height runs down on a 10 ms timer; an open panel gives the keys back.
    void Conceal() override;
    // Open: at full height, modal, no keyboard focus window.
    void Reveal() override;

    // Sets the height to 0 first, closes and releases the opener.
    void Close(int32_t immediate);
    // The archive selected while the panel loads its bitmaps (at most 255 characters).
    void SetArchiveName(const char* archive);
    void SetOpener(BaseWidget* button) { opener = button; }
    int32_t GetPanelHeight() const { return height; }

    int32_t topY = 0;
    int32_t fullHeight = 0;
    int32_t height = 0;
    TimerEvent* closeTimer = nullptr;
    std::string archiveName;
    BaseWidget* opener = nullptr;
    // Set while the panel holds the input, with the window that had the keys before it opened.
    int32_t holdsKeys = 0;
    BaseWindow* focusBefore = nullptr;

protected:
    enum : uintptr_t { kCloseTimer = 1, kOpenTimer = 2 };
    // The panel becomes the modal window with no keyboard focus window, remembering where the
    // keys went.
    void TakeKeys();
    // The keys go back to the window that had them before the panel opened, when it still lives,
    // else to the window under the pointer.
    void GiveKeysBack();
    // The panel or one of its windows.
    bool Holds(const BaseWindow* window) const;
    void SetHeight(int32_t value);
    // Tells the owner that the panel closed.
    void NotifyClosed();
};
