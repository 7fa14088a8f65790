// The campaign editor's files as they fail: a save that cannot write names the file in a box and
// keeps the campaign; a load that finds no campaign to read says why and keeps every box.
#include "Velmora/editor/CampaignEditorDialog.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorPanelTesting.h"
#include "Velmora/frontend/FileChooser.h"

namespace {

// Works on real files in a scratch folder and compares all boxes as one string. Message boxes are
// observed through boxTexts, which each step clears first so that its count covers that step
// alone.
class CampaignEditorDialogTest : public EditorPanelTest {
protected:
    // The folder is emptied before each test, so files left by an earlier run, such as the
    // read-only one, cannot change the outcome.
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        std::filesystem::remove_all(kFolder);
        std::filesystem::create_directories(kFolder);
    }
    // Binary mode keeps line ends as stored, so the comparison is byte for byte. A file that
    // cannot be opened reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line of a test uses it.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static EditBox* Box(CampaignEditorDialog& d, int32_t id) { return static_cast<EditBox*>(d.FindChildById(id)); }
    // The rows a user typed: the name, then mission and brief of rows 1 and 3.
    static void Type(CampaignEditorDialog& d)
    {
        Box(d, CampaignEditorDialog::kName)->SetText("Trial");
        Box(d, CampaignEditorDialog::kFirstMission)->SetText("M1");
        Box(d, CampaignEditorDialog::kFirstBrief)->SetText("B1");
        Box(d, CampaignEditorDialog::kFirstMission + 2)->SetText("M3");
        Box(d, CampaignEditorDialog::kFirstBrief + 2)->SetText("B3");
    }
    // Joins the name and each row as "|mission,brief", so one comparison shows a change in any
    // box.
    static std::string Boxes(CampaignEditorDialog& d)
    {
        std::string s = Box(d, CampaignEditorDialog::kName)->GetText();
        for (int32_t n = 0; n < CampaignEditorDialog::kRows; ++n)
            s += "|" + Box(d, CampaignEditorDialog::kFirstMission + n)->GetText() + "," +
                 Box(d, CampaignEditorDialog::kFirstBrief + n)->GetText();
        return s;
    }
    static constexpr const char* kFolder = "campaigns";
    // Rows 2 and 4 appear as a bare comma because boxes never filled are truly empty, unlike the
    // blanks a load leaves.
    static constexpr const char* kTyped = "Trial|M1,B1|,|M3,B3|,";
};

TEST_F(CampaignEditorDialogTest, ASaveThatCannotWriteNamesTheFileInABoxAndKeepsTheCampaign)
{
    const std::string folder = kFolder;
    Write(folder + "/ro.cam", "[Name] Old\n");
    // Two targets that refuse a write in different ways: a file without write permission and,
    // next, a folder bearing the file's name.
    ASSERT_EQ(::chmod((folder + "/ro.cam").c_str(), 0444), 0);
    std::filesystem::create_directory(folder + "/dir.cam");
    CampaignEditorDialog dialog(panel.get(), folder);
    std::string chosen;
    // Takes the place of the modal chooser: it fills in the results and answers OK. The name is
    // captured by reference, so setting chosen before a command decides the file for that save.
    dialog.runDialog = [&](FramedDialog& d, const char*) {
        auto& chooser = static_cast<FileChooser&>(d);
        chooser.resultName = chosen;
        chooser.resultPath = folder + "/" + chosen;
        return static_cast<int32_t>(kDialogOK);
    };
    Type(dialog);
    for (const char* name : {"ro.cam", "dir.cam"}) {
        chosen = name;
        boxTexts.clear();
        dialog.handleCommand(CampaignEditorDialog::kSave, 0);
        // An assertion, not an expectation, because the next line reads the first element.
        ASSERT_EQ(boxTexts.size(), 1u) << name;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the reason in the parentheses open.
        EXPECT_EQ(boxTexts[0].rfind(std::string("The campaign could not be saved as ") + name + " (", 0), 0u) << boxTexts[0];
        EXPECT_EQ(Boxes(dialog), kTyped) << name;
    }
    EXPECT_EQ(Read(folder + "/ro.cam"), "[Name] Old\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/dir.cam"));

    // The same dialog then saves to a writable name, which shows that the failed attempts left it
    // usable.
    chosen = "ok.cam";
    boxTexts.clear();
    dialog.handleCommand(CampaignEditorDialog::kSave, 0);
    EXPECT_TRUE(boxTexts.empty());
    // The empty second row leaves no line, so M3 directly follows M1.
    EXPECT_EQ(Read(folder + "/ok.cam"), "[Name] Trial\n[Scenario] M1 B1\n[Scenario] M3 B3\n");
}

TEST_F(CampaignEditorDialogTest, ALoadThatFindsNoCampaignSaysWhyAndKeepsEveryBox)
{
    const std::string folder = kFolder;
    // Begins like a valid campaign and is padded with 3,145,728 blanks, so its size is the only
    // ground for refusing it.
    Write(folder + "/big.cam", "[Name] Big\n" + std::string(3 << 20, ' '));
    Write(folder + "/words.cam", "nothing of a campaign here\n");
    Write(folder + "/empty.cam", "");
    std::filesystem::create_directory(folder + "/dir.cam");
    // One case for each reason except a failed read. The file gone.cam is deliberately never
    // created.
    const struct Case {
        const char* name;
        const char* why;
    } cases[] = {{"big.cam", "it is larger than a campaign file can be"},
                 {"words.cam", "it holds no campaign"},
                 {"empty.cam", "it holds no campaign"},
                 {"gone.cam", "it is not there"},
                 {"dir.cam", "it is a folder"}};
    // No runDialog is set, since LoadFrom is called directly and opens no chooser.
    CampaignEditorDialog dialog(panel.get(), folder);
    Type(dialog);
    for (const Case& c : cases) {
        boxTexts.clear();
        EXPECT_FALSE(dialog.LoadFrom(folder + "/" + c.name)) << c.name;
        ASSERT_EQ(boxTexts.size(), 1u) << c.name;
        EXPECT_EQ(boxTexts[0], std::string("The campaign ") + c.name + " was not loaded: " + c.why +
                                   ". The campaign shown stays as it was.");
        EXPECT_EQ(Boxes(dialog), kTyped) << c.name;
    }

    // A campaign without a name keeps the name typed; its rows replace the boxes'.
    Write(folder + "/rows.cam", "[Scenario] K1 KB1\n");
    boxTexts.clear();
    EXPECT_TRUE(dialog.LoadFrom(folder + "/rows.cam"));
    EXPECT_TRUE(boxTexts.empty());
    // The three rows without an entry show " , " because Fill puts one blank in both boxes of
    // each.
    EXPECT_EQ(Boxes(dialog), "Trial|K1,KB1| , | , | , ");
}

} // namespace
