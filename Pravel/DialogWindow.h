// Dialogs: root pop-up windows that float over the window tree, may take all input while they
// are shown, and close with 3 (OK) or 4 (Cancel), in a modal loop of their own or left open.
#pragma once
#include <cstdint>

#include "Pravel/BaseWidget.h"

enum : int32_t { kDialogOK = 3, kDialogCancel = 4 };

class DialogWindow : public BaseWidget {
public:
    // A parentless widget whose parent link is the owner (it does not join the owner's
    // children), registered as a root pop-up window. grab: take all input while shown.
    DialogWindow(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    ~DialogWindow() override;

    int32_t GetKind() override { return 1; }
    void Hide() override;
    // Characters never leave a dialog.
    int32_t WMChar(int32_t, int32_t) override { return 1; }
    // Every command is answered as handled: commands of a dialog's controls stop here.
    int32_t handleCommand(int32_t id, intptr_t value) override;
    BaseWindow* FindWin(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;

    virtual int32_t Validate() { return 1; }
    virtual void OnCancel() {}
    virtual void OnOK() {}
    virtual void OnValidateFailed() {}
    virtual void Cancel() { handleCommand(kDialogCancel, 0); }

    void SetBackground(const char* name);
    int32_t ShowDialog();
    // Runs the main loop's turns until the dialog closes; 3 or 4. When the program is asked to
    // end meanwhile, the dialog cancels and the quit is posted again for the main loop.
    int32_t DoModal();
    int32_t GetResult() const { return result; }

    int32_t grab = 0;
    int32_t result = 0;
    int32_t modal = 0;
    InputWindows savedInput;
    bool inputSaved = false; // a dialog closed before it was shown leaves the input as it is
    // Focus and capture when the dialog was made: a dialog that gives one of its own controls
    // the focus before it is shown still gives the focus back to the window that had it.
    InputWindows createdInput;

private:
    // The dialog itself or one of its controls.
    bool Inside(const BaseWindow* window) const;
};
