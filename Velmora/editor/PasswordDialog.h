// The mission password dialog: setting a mission's password (typed twice) or asking for the
// password of a protected mission before it opens.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"

class EditBox;

class PasswordDialog : public FramedDialog {
public:
    enum : int32_t { kAsk = 0, kSet = 1 };
    enum : int32_t { kFirstBox = 100, kSecondBox = 200 };
    static constexpr int32_t kMaxTyped = 8;

    PasswordDialog(BaseWindow* owner, int32_t mode);

    // Set mode: two empty boxes clear the password, two equal texts set it, others refuse
    // (1589). Ask mode: an empty text refuses (1588).
    int32_t Validate() override;

    // After OK: the new or typed password (empty: none).
    std::string password;

private:
    EditorMenuBarLock m_lock;
    int32_t m_mode;
    EditBox* m_first = nullptr;
    EditBox* m_second = nullptr;
};
