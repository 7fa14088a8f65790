// The chat entry dialog opened from the task bar of a running mission in a session: what each
// key sequence sends and to whom, where the dialog sits, and that outside a session nothing opens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Pravel/EditBox.h"
#include "Velmora/command/ChatEntryDialog.h"
#include "Velmora/command/GameContainerTesting.h"
#include "platform/window/WindowMessages.h"

struct ChatSession : TestSession {
    void SendChat(int32_t kind, const char* text) override { sent.emplace_back(kind, text ? text : "(null)"); }
    std::vector<std::pair<int32_t, std::string>> sent;
};

class ChatEntryTest : public ContainerScreen {
protected:
    // A space comes as its key, which the window layer turns into the character.
    void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == ' ')
                PostKey(32);
            else
                Post(platform::WM_CHAR, static_cast<uint8_t>(c), 0);
        }
    }
};

namespace {

TEST_F(ChatEntryTest, EnterSendsTheTypedLineToTheSideOrToAllAndEscapeOrAnEmptyLineSendsNothing)
{
    struct Case {
        int32_t command;
        std::string typed;
        int32_t key;
        std::vector<std::pair<int32_t, std::string>> sent;
    } cases[] = {
        {1092, "hello", 13, {{1, "hello"}}},
        {1091, "flank speed", 13, {{5, "flank speed"}}},
        {1092, "", 13, {}},
        {1092, "not this", 27, {}},
    };
    for (const Case& c : cases) {
        ChatSession session;
        SetContainerSession(&session);
        GameContainer& made = Make();
        Type(c.typed);
        PostKey(c.key);
        EXPECT_EQ(made.HandleTaskBarCommand(c.command), 1);
        EXPECT_EQ(session.sent, c.sent) << c.command << " " << c.typed;
        EXPECT_EQ(ShownChatEntryDialog(), nullptr) << "the dialog is gone once answered";
        delete container;
        container = nullptr;
        SetContainerSession(nullptr);
    }
    // A long line stops where the box is full, never past 79 characters.
    ChatSession session;
    SetContainerSession(&session);
    GameContainer& made = Make();
    Type(std::string(120, 'w'));
    PostKey(13);
    made.HandleTaskBarCommand(1092);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_GE(session.sent[0].second.size(), 60u);
    EXPECT_LE(session.sent[0].second.size(), 79u);
}

TEST_F(ChatEntryTest, TheDialogSitsCentredAboveTheTaskBarWithTheBoxAfterTheNameAndOutsideASessionNothingOpens)
{
    GameContainer& made = Make();
    PostKey(13);
    EXPECT_EQ(made.HandleTaskBarCommand(1092), 1);
    EXPECT_EQ(ShownChatEntryDialog(), nullptr);
    platform::WindowMessage m;
    EXPECT_TRUE(platform::PeekWindowMessage(m, false)) << "no dialog took the keys";

    const int32_t width = ChatEntryDialog::WidthFor(GetDefaultFont(), "Ana", 800);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 700);
    EXPECT_EQ(ChatEntryDialog::WidthFor(GetDefaultFont(), "Ana", 300), 200) << "at most the display less 100";
    ChatEntryDialog dialog(&made, 1091, "Ana", 800, 600, 50);
    EXPECT_EQ(ShownChatEntryDialog(), &dialog);
    EXPECT_EQ(dialog.w, width);
    EXPECT_EQ(dialog.h, 65);
    EXPECT_EQ(dialog.x, (800 - width) / 2);
    EXPECT_EQ(dialog.y, 600 - 50 - 70);
    ASSERT_NE(dialog.edit, nullptr);
    EXPECT_GT(dialog.edit->x - dialog.x, 20) << "after the name's label";
    EXPECT_EQ(dialog.edit->y - dialog.y, 29);
    EXPECT_EQ(dialog.edit->x - dialog.x + dialog.edit->w, width - 15);
}

} // namespace
