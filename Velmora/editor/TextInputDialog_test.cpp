// The text dialog in its five modes: the mission's blocks, the title with its difficulty, one line.
#include "Velmora/editor/TextInputDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/Menu.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Each test runs on the panel and document of the base fixture, which also gathers the ids of
// message boxes in boxes.
class TextInputDialogTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        // The base has to be set up before the texts are replaced. 673 is the format of the
        // difficulty items and 1310 the refusal of an empty line.
        EditorPanelTest::SetUp();
        Texts("673 \"Difficulty %d\"\n1310 \"Type a name.\"\n359 \"Mission\"\n");
    }
    // The cast rests on the id alone, so it holds only while kTextBox belongs to an edit box.
    static EditBox* TextBox(TextInputDialog& d) { return static_cast<EditBox*>(d.FindChildById(TextInputDialog::kTextBox)); }
    // Sends the characters one by one as key input, which is where the length limit shows. The
    // cast keeps characters above 127 from arriving as negative numbers.
    static void Type(EditBox* box, const std::string& text)
    {
        for (char c : text)
            box->WMChar(static_cast<unsigned char>(c), 0);
    }
};

TEST_F(TextInputDialogTest, EachBlockModeEditsItsOwnBlockAndAnEmptyTextLeavesNone)
{
    const struct {
        int32_t mode;
        // A pointer to member lets one loop go through the three blocks. Each is filled before its
        // dialog is made, because the constructor is what reads it.
        TextBuffer Scenario::*block;
    } cases[] = {{TextInputDialog::kIntelligence, &Scenario::intelMessage},
                 {TextInputDialog::kDescription, &Scenario::description},
                 {TextInputDialog::kTasking, &Scenario::taskingMessage}};
    for (const auto& c : cases) {
        (document.get()->*c.block).Set("before");
        TextInputDialog dialog(panel.get(), document.get(), "Block", c.mode);
        ASSERT_NE(TextBox(dialog), nullptr);
        EXPECT_EQ(TextBox(dialog)->GetText(), "before") << c.mode;
        EXPECT_EQ(dialog.FindChildById(TextInputDialog::kDifficultyBox), nullptr);
        TextBox(dialog)->SetText("Two convoys\nleave at dusk");
        EXPECT_EQ(dialog.Validate(), 1);
        EXPECT_EQ((document.get()->*c.block).View(), "Two convoys\nleave at dusk") << c.mode;
        TextBox(dialog)->SetText("");
        EXPECT_EQ(dialog.Validate(), 1);
        // An emptied block must end up with no text at all, not with an empty string.
        EXPECT_EQ((document.get()->*c.block).Text(), nullptr) << c.mode;
    }
    // The title has no mode in the table, so it shows that no dialog wrote outside its own block.
    // The second check shows that an empty block is accepted without a message box.
    EXPECT_EQ(document->missionTitle.Text(), nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TextInputDialogTest, TheTitleKeepsTwentyCharactersAndTheDifficultyItemChosenIsStored)
{
    document->difficulty = 2;
    TextInputDialog dialog(panel.get(), document.get(), "Title", TextInputDialog::kTitle);
    auto* levels = static_cast<ComboBox*>(dialog.FindChildById(TextInputDialog::kDifficultyBox));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->GetItemCount(), 4);
    // Stored difficulty 2 is item 1, and item 2 reads "Difficulty 3"; choosing that item must
    // store 3.
    EXPECT_EQ(levels->GetSelectedIndex(), 1);
    char text[80];
    levels->GetItemText(2, text, sizeof text);
    EXPECT_STREQ(text, "Difficulty 3");
    EditBox* box = TextBox(dialog);
    box->SetText("");
    box->MoveWindow(-1, -1, 400, -1); // the test font is wider than the game's: only the count may stop typing
    // 25 characters are typed and the box takes the first 20, ending in the L of "Lights".
    Type(box, "Operation Northern Lights");
    EXPECT_EQ(box->GetText(), "Operation Northern L");
    levels->SelectItem(2);
    EXPECT_EQ(dialog.Validate(), 1);
    EXPECT_EQ(document->difficulty, 3);
    EXPECT_EQ(document->missionTitle.View(), "Operation Northern L");
}

// The number of the level must never be read as a pointer to words, so a format that doesn't fit
// its declaration gives an empty item. The text is replaced before the dialog is made because the
// items are formatted in its constructor.
TEST_F(TextInputDialogTest, ADifficultyTextThatAsksForWordsFormatsEmptyItems)
{
    Texts("673 \"Difficulty %s\"\n");
    TextInputDialog dialog(panel.get(), document.get(), "Title", TextInputDialog::kTitle);
    auto* levels = static_cast<ComboBox*>(dialog.FindChildById(TextInputDialog::kDifficultyBox));
    // Starts as "x" so that the empty result can only come from GetItemText.
    char text[80] = "x";
    levels->GetItemText(0, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// The line mode is given no document here, so it has to work from the start text alone. The
// refused case checks only the result and the message box.
TEST_F(TextInputDialogTest, ALineIsRefusedEmptyAndKeptToItsBufferOtherwise)
{
    const struct {
        std::string typed;
        int32_t accepted;
        std::string line;
        std::vector<int32_t> boxes;
    } cases[] = {
        {"", 0, "", {1310}},
        {"Escort", 1, "Escort", {}},
        {std::string(300, 'k'), 1, std::string(256, 'k'), {}},
    };
    for (const auto& c : cases) {
        // The fixture lives through the whole loop, so boxes left by the previous case have to go
        // first.
        boxes.clear();
        TextInputDialog dialog(panel.get(), nullptr, "Name", TextInputDialog::kLine, "start");
        EXPECT_EQ(TextBox(dialog)->GetText(), "start");
        TextBox(dialog)->SetText(c.typed.c_str());
        EXPECT_EQ(dialog.Validate(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.line, c.line);
        }
        EXPECT_EQ(boxes, c.boxes) << c.typed;
    }
}

} // namespace

namespace {

TEST_F(TextInputDialogTest, TheEditorScreenEditsTheTitleWithItsMenuBarHeldAndMarksTheMissionModifiedOnOk)
{
    // Each item's command edits the text it names and no other: the intelligence message (9970),
    // the tasking message (12200), the description and the title.
    const struct {
        int32_t command;
        // What the dialog run hands back: 3 is OK and 4 leaves the mission as it was, even though
        // text was typed into the box.
        int32_t result;
        const char* title;
        const char* description;
        int32_t modified;
        const char* intel = nullptr;
        const char* tasking = nullptr;
    } cases[] = {{12201, 3, "Ice Gate", nullptr, 1},      {12201, 4, nullptr, nullptr, 0},
                 {9971, 3, nullptr, "Ice Gate", 1},       {9970, 3, nullptr, nullptr, 1, "Ice Gate"},
                 {12200, 3, nullptr, nullptr, 1, nullptr, "Ice Gate"}, {12200, 4, nullptr, nullptr, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        // Starts at -1, a value that neither a held nor a free menu bar gives, so a dialog that
        // never opened would be noticed.
        int32_t barDuring = -1;
        // The callback needs the editor, which exists only once Screen has returned. The pointer
        // is set before the command is sent, and the dialog opens only then.
        MissionEditor* screen = nullptr;
        auto editor = Screen([&](FramedDialog& dialog, const char* name) {
            opened.push_back(name);
            barDuring = screen->MenuBar()->enabled;
            static_cast<EditBox*>(dialog.FindChildById(TextInputDialog::kTextBox))->SetText("Ice Gate");
            // The callback takes the place of the user and the dialog's own run, so it has to
            // store the text itself on OK.
            if (c.result == 3)
                dialog.Validate();
            return c.result;
        });
        screen = editor.get();
        // Cleared after the editor is made, so only the command under test can set it.
        editor->Document()->modified = 0;
        editor->handleCommand(c.command, 0);
        EXPECT_EQ(opened, std::vector<std::string>{"textinput"}) << c.command;
        EXPECT_EQ(barDuring, 0);
        EXPECT_EQ(editor->MenuBar()->enabled, 1);
        EXPECT_EQ(editor->Document()->modified, c.modified) << c.command;
        // All four texts are compared in each case, which is how a command that edits the wrong
        // one is caught. "-" stands for a text that is absent, since a null pointer can't be
        // turned into a string.
        EXPECT_EQ(editor->Document()->missionTitle.Text() ? std::string(editor->Document()->missionTitle.View()) : "-",
                  c.title ? c.title : "-");
        EXPECT_EQ(editor->Document()->description.Text() ? std::string(editor->Document()->description.View()) : "-",
                  c.description ? c.description : "-");
        EXPECT_EQ(editor->Document()->intelMessage.Text() ? std::string(editor->Document()->intelMessage.View()) : "-",
                  c.intel ? c.intel : "-");
        EXPECT_EQ(editor->Document()->taskingMessage.Text() ? std::string(editor->Document()->taskingMessage.View()) : "-",
                  c.tasking ? c.tasking : "-");
    }
}

} // namespace
