// The file chooser: names a save accepts and makes, names an open finds, and folder rows.
#include "Velmora/frontend/FileChooser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/TestScreen.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

namespace {

// Runs a file chooser on a real folder and checks what Validate accepts, which name and path it
// leaves, and which message box it raises. SetUp compiles a small text catalog and lays out the
// folder "chooser"; a test then builds a chooser on it, types a name or selects a row, and reads
// the result back. Message boxes go to the test backend, which records them and gives the answer
// set beforehand. The tests delete the choosers they make.
class FileChooserTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        std::vector<uint8_t> catalog;
        // The tests compare box texts with these strings, so a refusal ("Bad name", "No such
        // file") can be told from the question ("Replace?").
        ASSERT_TRUE(CompileTextCatalog("163 \"Open\"\n164 \"No such file\"\n165 \"Save\"\n166 \"Bad name\"\n167 \"Replace?\"\n46 \"Replace\"\n",
                                       catalog, nullptr));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the library is loaded below.
        std::ofstream("ChooserTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("ChooserTexts.dll"));
        // Starts from an empty folder, because one test adds Keldran.ms and a leftover would
        // change the rows another test expects.
        std::filesystem::remove_all("chooser");
        std::filesystem::create_directories("chooser/Sub");
        std::ofstream("chooser/Harbour.mu") << "VERSION 2\n";
        std::ofstream("chooser/old.mu") << "VERSION 2\n";
        std::ofstream("chooser/notes.txt") << "x\n";
    }
    void TearDown() override
    {
        TestScreen::TearDown();
        FreeTextLibrary();
    }
    static std::vector<std::string> Rows(listbox* list)
    {
        std::vector<std::string> rows;
        char text[256];
        for (int32_t i = 0; i < list->GetItemCount(); ++i) {
            list->GetItemText(i, text, sizeof text);
            rows.push_back(text);
        }
        return rows;
    }
    FileChooser* Make(int32_t mode)
    {
        auto* chooser = new FileChooser(root, 1, 8001, 400, 400, mode, "mu");
        chooser->SetFolder("chooser");
        return chooser;
    }
    void Type(FileChooser* chooser, const char* text)
    {
        static_cast<EditBox*>(chooser->FindChildById(FileChooser::kNameBox))->SetText(text);
    }
};

TEST_F(FileChooserTest, SavingMakesTheNameEndWithThePatternAndRefusesUnsafeNames)
{
    // "Skerry.txt" loses its own extension and becomes "Skerry.mu", while "Skerry.MU" already
    // matches in another case and keeps its spelling. "aux.txt" is refused because an extension
    // does not lift a reserved name.
    const struct {
        const char* typed;
        const char* stored; // empty: refused
        const char* box;
    } cases[] = {
        {"Skerry", "Skerry.mu", ""},      {"Skerry.txt", "Skerry.mu", ""}, {"Skerry.", "Skerry.mu", ""},
        {"Skerry.MU", "Skerry.MU", ""},   {"aux.txt", "", "Bad name"},    {"COM1", "", "Bad name"},
        {"a?b", "", "Bad name"},          {"../up", "", "Bad name"},      {"sub/x", "", "Bad name"},
        {"", "", "Bad name"},             {"..", "", "Bad name"},
    };
    for (const auto& c : cases) {
        backend.boxes.clear();
        FileChooser* chooser = Make(FileChooser::kSave);
        // Asks for no free space, so the outcome rests on the typed name and not on how full the
        // disk is.
        chooser->requiredFree = 0;
        Type(chooser, c.typed);
        EXPECT_EQ(chooser->Validate(), c.stored[0] ? 1 : 0) << c.typed;
        EXPECT_EQ(chooser->resultName, c.stored) << c.typed;
        if (c.stored[0]) {
            EXPECT_EQ(chooser->resultPath, "chooser/" + std::string(c.stored)) << c.typed;
            EXPECT_TRUE(backend.boxes.empty()) << c.typed;
        } else {
            ASSERT_EQ(backend.boxes.size(), 1u) << c.typed;
            EXPECT_EQ(backend.boxes[0].text, c.box) << c.typed;
        }
        delete chooser;
    }
}

TEST_F(FileChooserTest, SavingOverAnExistingFileAsksAndNoKeepsTheDialogSilently)
{
    // "Harbour" becomes "Harbour.mu", which SetUp created, so both answers meet the question. No
    // must give 0 and an empty name, Yes must give 1 and the name.
    for (const int32_t answer : {platform::IDNO, platform::IDYES}) {
        backend.boxes.clear();
        backend.boxAnswer = answer;
        FileChooser* chooser = Make(FileChooser::kSave);
        chooser->requiredFree = 0;
        Type(chooser, "Harbour");
        EXPECT_EQ(chooser->Validate(), answer == platform::IDYES ? 1 : 0);
        ASSERT_EQ(backend.boxes.size(), 1u) << "only the question, no second refusal";
        EXPECT_EQ(backend.boxes[0].text, "Replace?");
        EXPECT_EQ(chooser->declined, answer == platform::IDNO);
        EXPECT_EQ(chooser->resultName, answer == platform::IDYES ? "Harbour.mu" : "");
        delete chooser;
    }
}

TEST_F(FileChooserTest, OpeningFindsTheNameOrTheNameWithThePatternInTheListedFolder)
{
    // "notes.txt" is found as typed although the pattern is "mu"; "old" and "old." need the
    // extension added. "../chooser/old.mu" leads to a file that exists and is still refused, since
    // a name has to lie in the listed folder itself.
    const struct {
        const char* typed;
        const char* found; // empty: refused with "No such file"
    } cases[] = {
        {"Harbour.mu", "Harbour.mu"}, {"old", "old.mu"}, {"old.", "old.mu"}, {"notes.txt", "notes.txt"},
        {"missing", ""},             {"../chooser/old.mu", ""},
    };
    for (const auto& c : cases) {
        backend.boxes.clear();
        FileChooser* chooser = Make(FileChooser::kOpen);
        Type(chooser, c.typed);
        EXPECT_EQ(chooser->Validate(), c.found[0] ? 1 : 0) << c.typed;
        EXPECT_EQ(chooser->resultName, c.found) << c.typed;
        if (!c.found[0]) {
            ASSERT_EQ(backend.boxes.size(), 1u) << c.typed;
            EXPECT_EQ(backend.boxes[0].text, "No such file");
            EXPECT_EQ(backend.boxes[0].caption, "Open");
        }
        delete chooser;
    }
}

TEST_F(FileChooserTest, TheListShowsThePatternsFilesAndFolderRowsMoveThroughFolders)
{
    FileChooser* chooser = Make(FileChooser::kOpen);
    auto* list = static_cast<listbox*>(chooser->FindChildById(FileChooser::kList));
    // Neither notes.txt nor a row for Sub appears; the folder row is expected once SetFolderMode
    // is on.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Harbour.mu", "old.mu"}));
    // A file row chosen by the list fills the name box.
    list->SelectItem(1);
    // The test sends the notification itself. Here the code comes first and the list's id second;
    // the double clicks below pass both combined in the first argument.
    chooser->handleCommand(listbox::kSelectionChanged, FileChooser::kList);
    EXPECT_EQ(static_cast<EditBox*>(chooser->FindChildById(FileChooser::kNameBox))->GetText(), "old.mu");

    chooser->SetFolderMode(true);
    std::vector<std::string> rows = Rows(list);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "\\Sub"), rows.end());
    const auto sub = std::find(rows.begin(), rows.end(), "\\Sub") - rows.begin();
    list->SelectItem(static_cast<int32_t>(sub));
    chooser->handleCommand(FileChooser::kList | listbox::kDoubleClick, 0);
    EXPECT_EQ(chooser->Folder(), "chooser/Sub");
    // Up again through the ".." row.
    rows = Rows(list);
    // A missing row would give an index equal to rows.size(), which the assertion below catches
    // before the index is used.
    const auto up = std::find(rows.begin(), rows.end(), "\\..") - rows.begin();
    ASSERT_LT(static_cast<size_t>(up), rows.size());
    list->SelectItem(static_cast<int32_t>(up));
    chooser->handleCommand(FileChooser::kList | listbox::kDoubleClick, 0);
    EXPECT_EQ(chooser->Folder(), "chooser");
    delete chooser;
}

TEST_F(FileChooserTest, KindsSeparatedBySemicolonsListEachFileOnceAndTheFirstNamesTheExtension)
{
    // Adds a second kind beside the .mu files, so rows from two patterns have to be merged:
    // "mu*;ms" puts Keldran.ms between Harbour.mu and old.mu, in name order rather than kind by
    // kind.
    std::ofstream("chooser/Keldran.ms") << "VERSION 2\n";
    const struct {
        const char* pattern;
        std::vector<std::string> rows;
        const char* typed;
        const char* found; // empty: refused
    } cases[] = {
        {"mu", {"Harbour.mu", "old.mu"}, "Keldran", ""},
        {"mu*;ms", {"Harbour.mu", "Keldran.ms", "old.mu"}, "old", ""}, // a first kind with a wildcard adds nothing
        {"ms;mu*", {"Harbour.mu", "Keldran.ms", "old.mu"}, "Keldran", "Keldran.ms"},
        {"mu*;mu;ms", {"Harbour.mu", "Keldran.ms", "old.mu"}, "Harbour.mu", "Harbour.mu"},
        // Without an extension of its own a name that is not there is refused, never guessed.
        {"*", {"Harbour.mu", "Keldran.ms", "notes.txt", "old.mu"}, "missing", ""},
    };
    for (const auto& c : cases) {
        auto* chooser = new FileChooser(root, 1, 8001, 400, 400, FileChooser::kOpen, c.pattern);
        chooser->SetFolder("chooser");
        EXPECT_EQ(Rows(static_cast<listbox*>(chooser->FindChildById(FileChooser::kList))), c.rows) << c.pattern;
        Type(chooser, c.typed);
        EXPECT_EQ(chooser->Validate(), c.found[0] ? 1 : 0) << c.pattern;
        // "Keldran" is found under "ms;mu*" because the first kind supplies ".ms"; under "mu" it
        // would have to be Keldran.mu, which does not exist.
        EXPECT_EQ(chooser->resultName, c.found) << c.pattern;
        delete chooser;
    }
}

} // namespace
