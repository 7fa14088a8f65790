// The in-mission chat entry: one line to the own side (task bar 1091) or to every player (1092),
// sent through the session when confirmed; the sender's own line comes back as a chat notice.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class EditBox;
class Font;
class GameContainer;

class ChatEntryDialog final : public FramedDialog {
public:
    enum : int32_t { kDialogId = 7547, kEditId = 7548, kHeight = 65, kMaxChars = 79 };
    enum : int32_t { kToSide = 1091, kToAll = 1092 };

    // command: 1091 or 1092; the display's size places it above the task bar.
    ChatEntryDialog(BaseWindow* owner, int32_t command, const char* playerName, int32_t displayWidth, int32_t displayHeight,
                    int32_t taskBarHeight);
    ~ChatEntryDialog() override;

    // The player's name and 40 times "xX" in the font, at most the display's width less 100.
    static int32_t WidthFor(Font* font, const char* playerName, int32_t displayWidth);
    // The session's chat kind: 5 (the own side) for 1091, 1 (everyone) otherwise.
    static int32_t ChatKind(int32_t command) { return command == kToSide ? 5 : 1; }

    void Show() override;
    // A non-empty text is kept and sent; it always accepts.
    int32_t Validate() override;
    // Alt keys would reach the task bar's hotkeys under the dialog.
    int32_t WMSysKeyDown(int32_t, intptr_t) override { return 1; }

    EditBox* edit = nullptr;
    std::string sent;
    int32_t command;
};

// Runs the dialog modally over the container in a session; after an OK the shown chat log is
// copied again into the messages panel.
void RunChatEntryDialog(GameContainer& container, int32_t command);
// The chat dialog open now, for runs driven by a script (null when none).
ChatEntryDialog* ShownChatEntryDialog();
