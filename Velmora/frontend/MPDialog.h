// The multiplayer windows' small framed dialog that asks for one line of text (a host address,
// a session password): one or two white prompt lines, an edit box, OK and Cancel.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class EditBox;
class StaticText;

class MPDialog : public FramedDialog {
public:
    enum : int32_t { kEdit = 1301, kPrompt1 = 1302, kPrompt2 = 1303 };
    static constexpr int32_t kBufferSize = 30;

    // Centred on the screen; secondPrompt null for one line.
    MPDialog(BaseWindow* owner, int32_t id, int32_t width, int32_t height, const char* firstPrompt, const char* secondPrompt);
    ~MPDialog() override;

    // The text offered and the longest answer kept: 29 for a limit of 0 or less, or of 30 or more.
    void SetText(const char* text, int32_t limit);
    // What OK kept; null when empty (or the dialog was cancelled).
    const char* GetText() const { return m_result[0] ? m_result : nullptr; }
    int32_t Limit() const { return m_limit; }

    void OnOK() override;
    int32_t WMChar(int32_t code, int32_t kind) override;

    EditBox* edit = nullptr;
    StaticText* prompts[2] = {};

private:
    char m_result[kBufferSize + 1] = {};
    int32_t m_limit = kBufferSize - 1;
};
