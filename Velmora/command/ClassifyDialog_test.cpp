// The classify dialog over the sample install's database: its lists, type-ahead, reference entry,
// and what reaches the contact on OK, on Cancel and when the contact is dropped meanwhile.
#include "Velmora/command/ClassifyDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "Pravel/ComboBox.h"
#include "Pravel/ImageBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/TestScreen.h"
#include "Pravel/TextBox.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EntityMirror.h"

namespace {

// Checks the title's filling on its own, then the dialog over a real database, then the way to it
// from the chart. Dialog tests either build a ClassifyDialog directly or run PlatformLists with a
// modal runner that plays scripted steps in place of the message loop. The chart tests go through
// NavWindow, so they also cover finding the contact by its serial. Tests that need the database
// skip themselves when it did not load.
TEST(ClassifyTitleTest, OnlyALetterThenANumberAreFilledIn)
{
    const struct {
        const char* format;
        std::string expected;
    } cases[] = {
        {"Classify contact %c%d", "Classify contact S3"},
        {"%c-%d (100%%)", "S-3 (100%)"},
        {"%d%c", "%d%c"},        // wrong order: as it stands
        {"%c%d%s", "%c%d%s"},    // a third conversion
        {"%s", "%s"},            // would read a string that is not there
        {"%c", "%c"},            // the number missing
        {"Contact %c%d %", "Contact %c%d %"}, // a lone % at the end
        {"Classify", "Classify"},
    };
    // The letter and number are the same for the whole table, so a row that comes back unchanged
    // was refused because of its format alone.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTitle(c.format, 'S', 3), c.expected) << c.format;
    // Null stands apart from the table, whose rows also print their format as the failure message.
    EXPECT_EQ(ClassifyTitle(nullptr, 'S', 3), "");
}

// Gives a test its own texts, database and contact. The fixture is built anew for each test, so a
// classification written in one does not reach the next.
class ClassifyDialogTest : public TestScreen {
protected:
    // The base goes first, since it prepares the screen the dialogs need. A failed load of the
    // database is only noted in loaded and does not fail the setup.
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        std::vector<uint8_t> catalog;
        // These are the texts the dialog asks for by number, so the expected strings do not depend
        // on an installed catalogue.
        ASSERT_TRUE(CompileTextCatalog("1147 \"Confidence\"\n1148 \"Contact %c%d\"\n1149 \"Subsurface\"\n1150 \"Surface\"\n"
                                       "1151 \"Air\"\n1154 \"All\"\n1155 \"No entry\"\n1382 \"Alliance\"\n",
                                       catalog, nullptr));
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream("ClassifyTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("ClassifyTexts.dll"));
        // Errors are swallowed because a build without the sample install is a normal case.
        db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
        loaded = db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str());
        contact.SetMapKind(TacticalObject::kContact);
        contact.Rekey('S', 3);
    }
    void TearDown() override
    {
        // Both hooks are global and a test's lambdas refer to its local variables, so they are
        // cleared before another test can call them.
        SetClassifyReferenceLookup(nullptr);
        SetClassifyPhotoLoader(nullptr);
        FreeTextLibrary();
        TestScreen::TearDown();
    }
    // Joins the plain lines and the laid-out runs, so a test can compare the text whichever way
    // the box holds it. Tags taken in by the layout are not part of the runs.
    static std::string Shown(const TextBox& box)
    {
        std::string all;
        for (int32_t i = 0; i < box.GetLineCount(); ++i)
            all += box.GetLine(i);
        for (const MarkupLine& line : box.MarkupLines())
            for (const MarkupRun& run : line.runs)
                all.append(run.begin, run.end);
        return all;
    }
    // The list scrolls no further than to show its last page.
    static int32_t TopLimit(const listbox& list) { return std::max(0, list.GetItemCount() - list.GetVisibleRowCount()); }
    // Runs the classify sequence with the dialog driven by the steps given.
    void Classify(PlatformLists& lists, const std::function<void(ClassifyDialog&)>& steps)
    {
        // The runner holds steps by reference and stays installed after the call. That works
        // because ClassifyContact finishes before this returns; a later opening has to set its own
        // runner first.
        lists.SetModalRunner([&](ClassifyDialog& dialog) {
            steps(dialog);
            return dialog.result;
        });
        lists.ClassifyContact(&contact);
    }
    // Declared before the contact so that it is destroyed after it: a classified contact points at
    // the database's records.
    GameDatabase db;
    bool loaded = false;
    ContactTrack contact{nullptr};
};

// The skip returns from the function it is written in, so this belongs in the test body itself and
// not in a helper.
#define NEED_DATABASE()                                                                                                                    \
    if (!loaded)                                                                                                                           \
    GTEST_SKIP() << "no sample install in this build"

TEST_F(ClassifyDialogTest, OpensOnTheCategoryOfThePlatformTypeWithItsItems)
{
    NEED_DATABASE();
    const NavPlatformLists lists(&db);
    // One platform type for each of the four categories, in category order: types 1, 12, 14 and 5
    // open 0, 1, 2 and 3.
    for (const auto& [type, category] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {12, 1}, {14, 2}, {5, 3}}) {
        contact.platformType = type;
        ClassifyDialog dialog(root, 1, ClassifyDialog::kDialogId, 125, 30, 550, 500, &contact, lists, &db);
        EXPECT_EQ(dialog.Category(), category) << type;
        EXPECT_EQ(dialog.Categories()->GetSelectedIndex(), category) << type;
        const auto expected = lists.Items(category);
        ASSERT_EQ(dialog.List()->GetItemCount(), static_cast<int32_t>(expected.size())) << type;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(dialog.List()->ItemText(static_cast<int32_t>(i)), expected[i].text);
        // Nothing classified yet: the first item, shown at the top.
        EXPECT_EQ(dialog.SelectedRow(), expected.empty() ? -1 : 0);
    }
}

TEST_F(ClassifyDialogTest, OpensOnTheClassifiedRecordAndTheComboRefillsTheList)
{
    NEED_DATABASE();
    const NavPlatformLists lists(&db);
    const auto all = lists.Items(NavPlatformLists::kAll);
    ASSERT_GE(all.size(), 3u);
    // Type 0 opens the list of all platforms, so the record's place in that list, 2, is also its
    // row.
    contact.platformType = 0;
    contact.classifiedEntity = all[2].record;
    ClassifyDialog dialog(root, 1, ClassifyDialog::kDialogId, 125, 30, 550, 500, &contact, lists, &db);
    EXPECT_EQ(dialog.SelectedRow(), 2);
    // With few items the list cannot scroll as far as row 2, so the expected top is capped at the
    // last page.
    EXPECT_EQ(dialog.TopRow(), std::min(2, TopLimit(*dialog.List())));
    EXPECT_EQ(dialog.ShownRecord(), all[2].record);

    dialog.Categories()->SelectItem(NavPlatformLists::kSurface);
    // Selecting in the combo from code is followed by the command a choice by the player would
    // send; that command is what refills the list.
    dialog.handleCommand(ClassifyDialog::kCategory, ComboBox::kItemChosen);
    const auto surface = lists.Items(NavPlatformLists::kSurface);
    EXPECT_EQ(dialog.Category(), NavPlatformLists::kSurface);
    ASSERT_EQ(dialog.List()->GetItemCount(), static_cast<int32_t>(surface.size()));
    EXPECT_EQ(dialog.List()->ItemText(0), surface[0].text);
}

TEST_F(ClassifyDialogTest, TypeAheadScrollsToTheFirstItemAtOrAfterTheLetterWithoutSelecting)
{
    NEED_DATABASE();
    const NavPlatformLists lists(&db);
    contact.platformType = 0;
    ClassifyDialog dialog(root, 1, ClassifyDialog::kDialogId, 125, 30, 550, 500, &contact, lists, &db);
    const auto& items = dialog.Items();
    ASSERT_GE(items.size(), 4u);
    // Three rows shown, so that most letters have somewhere to scroll to.
    dialog.List()->MoveAndLayout(15, 35, 250, dialog.List()->lineHeight * 3 + 4);
    ASSERT_GT(TopLimit(*dialog.List()), 0);
    // Row 1 serves as a marker: it has to stay selected through the scrolling below.
    dialog.SelectRow(1);
    for (char letter = 'a'; letter <= 'z'; ++letter)
        for (const char typed : {letter, static_cast<char>(std::toupper(letter))}) {
            // Needed for letters beyond the last initial, where the list should not move from
            // wherever the previous letter left it.
            const int32_t before = dialog.TopRow();
            dialog.WMChar(typed, 0);
            // Worked out apart from the dialog: the first item whose folded initial is at or after
            // the letter, or -1 when there is none.
            int32_t expected = -1;
            for (size_t i = 0; i < items.size() && expected < 0; ++i)
                if (std::tolower(static_cast<unsigned char>(items[i].text[0])) >= letter)
                    expected = static_cast<int32_t>(i);
            // Past the last item the list stays where it was.
            EXPECT_EQ(dialog.TopRow(), expected < 0 ? before : std::min(expected, TopLimit(*dialog.List()))) << typed;
            EXPECT_EQ(dialog.SelectedRow(), 1) << typed;
        }
    // A repeat does nothing.
    dialog.List()->SetTopIndex(0);
    // The 1 marks a repeat. From the top, an accepted 'z' could have scrolled the list, so staying
    // at 0 shows it was dropped.
    dialog.WMChar('z', 1);
    EXPECT_EQ(dialog.TopRow(), 0);
}

TEST_F(ClassifyDialogTest, SelectingShowsTheEntryAndPhotoOrTheNoEntryText)
{
    NEED_DATABASE();
    const NavPlatformLists lists(&db);
    contact.platformType = 0;
    const auto items = lists.Items(NavPlatformLists::kAll);
    ASSERT_GE(items.size(), 3u);
    // Rows 1 and 2 of the dialog will be these records, since type 0 opens this same list.
    const EntityRecord* withPhoto = items[1].record;
    const EntityRecord* withoutPhoto = items[2].record;
    // The records are told apart by address, which works because the lookup is given the list's
    // own record and not a copy.
    SetClassifyReferenceLookup([&](const EntityRecord& record, std::string& text, std::string& photo) {
        if (&record == withPhoto) {
            // A book page: its tags are laid out, not shown.
            text = "<FONT=\"fru_plain.bmp\" COLOR=255 255 0>Photographed<end>";
            photo = "boat.jpg";
            return true;
        }
        if (&record == withoutPhoto) {
            text = "No picture";
            return true;
        }
        return false;
    });
    // Declared before the dialog because the constructor already shows item 0 and so calls the
    // loader.
    std::vector<std::string> asked;
    // A photo of another aspect than the box's.
    SetClassifyPhotoLoader([&](const std::string& file) -> GxImage3* {
        asked.push_back(file);
        return file == "boat.jpg" ? layer.CreateImage(400, 300, 16, kGxImageMemory, nullptr) : nullptr;
    });
    ClassifyDialog dialog(root, 1, ClassifyDialog::kDialogId, 125, 30, 550, 500, &contact, lists, &db);
    EXPECT_EQ(Shown(*dialog.Reference()), "No entry"); // item 0 has no entry
    dialog.SelectRow(1);
    EXPECT_TRUE(dialog.ShownEntry());
    EXPECT_EQ(Shown(*dialog.Reference()), "Photographed");
    EXPECT_EQ(dialog.ShownPhoto(), "boat.jpg");
    // Scaled to exactly the picture box.
    ASSERT_NE(dialog.Photo()->Shown(), nullptr);
    // From the dialog's size: 550 / 2 - 15 = 260 wide and 500 - 169 - 167 = 164 high.
    EXPECT_EQ(dialog.Photo()->w, 260);
    EXPECT_EQ(dialog.Photo()->h, 164);
    // The loader gave 400 by 300, so this size shows that the box holds a scaled copy.
    EXPECT_EQ(dialog.Photo()->Shown()->width, 260);
    EXPECT_EQ(dialog.Photo()->Shown()->height, 164);
    dialog.SelectRow(2);
    EXPECT_EQ(Shown(*dialog.Reference()), "No picture");
    EXPECT_EQ(asked.back(), "nophoto.jpg");
    EXPECT_EQ(dialog.Photo()->Shown(), nullptr);
}

TEST_F(ClassifyDialogTest, OkWritesTheChosenPlatformConfidenceAndAlliance)
{
    NEED_DATABASE();
    PlatformLists lists(root, &db);
    // Type 2 opens the surface list, so row 1 in the dialog is surface[1].
    contact.platformType = 2;
    const auto surface = lists.Lists().Items(NavPlatformLists::kSurface);
    ASSERT_GE(surface.size(), 2u);
    Classify(lists, [&](ClassifyDialog& dialog) {
        EXPECT_TRUE(lists.IsShowing(&contact));
        dialog.SelectRow(1);
        // The value is not used for a button; only the id says which one was pressed.
        dialog.handleCommand(ClassifyDialog::kHigh, 1);
        dialog.handleCommand(ClassifyDialog::kThreat, 1);
        dialog.handleCommand(kDialogOK, 0);
    });
    // The dialog is deleted before ClassifyContact returns, so nothing is showing any more.
    EXPECT_FALSE(lists.IsShowing(&contact));
    EXPECT_EQ(contact.confidence, 2);
    EXPECT_EQ(contact.alliance, 1);
    EXPECT_EQ(contact.classifiedEntity, surface[1].record);
    // The object record is the one the chosen entity record names by its index.
    EXPECT_EQ(contact.classifiedObject, db.GetObjectRecord(surface[1].record->objectIndex));

    // Nothing selected: only the confidence and the alliance.
    Classify(lists, [&](ClassifyDialog& dialog) {
        EXPECT_EQ(dialog.SelectedRow(), 1); // opens on the classification
        EXPECT_EQ(dialog.confidence, 2);
        EXPECT_EQ(dialog.alliance, 1);
        // Goes to the list directly, because SelectRow ignores -1. Validate then finds no row and
        // the choice has no platform.
        dialog.List()->SelectItem(-1);
        dialog.handleCommand(ClassifyDialog::kMedium, 1);
        dialog.handleCommand(ClassifyDialog::kNeutral, 1);
        dialog.handleCommand(kDialogOK, 0);
    });
    EXPECT_EQ(contact.confidence, 1);
    EXPECT_EQ(contact.alliance, 2);
    // A choice without a platform leaves the earlier classification in place.
    EXPECT_EQ(contact.classifiedEntity, surface[1].record);
}

TEST_F(ClassifyDialogTest, CancelOrADroppedContactWritesNothing)
{
    NEED_DATABASE();
    PlatformLists lists(root, &db);
    contact.platformType = 2;
    // Picks values that differ from the contact's starting 0 and 3, so a wrong write would show.
    auto choose = [](ClassifyDialog& dialog) {
        dialog.SelectRow(1);
        dialog.handleCommand(ClassifyDialog::kHigh, 1);
        dialog.handleCommand(ClassifyDialog::kThreat, 1);
    };
    // The last ending is the telling one: the result is already OK when the cancel comes, so only
    // the cancelled mark can hold the write back.
    const std::vector<std::function<void(ClassifyDialog&)>> endings = {
        [](ClassifyDialog& dialog) { dialog.handleCommand(kDialogCancel, 0); },
        // The contact is dropped while the dialog is open.
        [&](ClassifyDialog&) { lists.CancelDialog(); },
        // Dropped after OK was pressed but before the dialog returned.
        [&](ClassifyDialog& dialog) {
            dialog.handleCommand(kDialogOK, 0);
            lists.CancelDialog();
        },
    };
    for (size_t i = 0; i < endings.size(); ++i) {
        Classify(lists, [&](ClassifyDialog& dialog) {
            choose(dialog);
            endings[i](dialog);
        });
        // One contact serves the three endings, so a write in one would also show in those after
        // it.
        EXPECT_EQ(contact.confidence, 0) << i;
        EXPECT_EQ(contact.alliance, 3) << i;
        EXPECT_EQ(contact.classifiedEntity, nullptr) << i;
    }
    // A second contact's menu while one dialog is open opens nothing.
    ContactTrack other(nullptr);
    int32_t opened = 0;
    lists.SetModalRunner([&](ClassifyDialog& dialog) {
        ++opened;
        // Asked from inside the first run, while its dialog is open. The count limits this to one
        // nested call, so a broken guard would give 2 here and not endless nesting.
        if (opened == 1)
            lists.ClassifyContact(&other);
        dialog.handleCommand(kDialogCancel, 0);
        return dialog.result;
    });
    lists.ClassifyContact(&contact);
    EXPECT_EQ(opened, 1);
}

// The chart's contact menu item opens the dialog over the contact it names.
class ClassifyFromChartTest : public ContainerScreen {
protected:
    // The map object list comes before any contact, because the menu command finds a contact there
    // by its serial. The frame is made last, over the list and the database.
    void SetUp() override
    {
        ContainerScreen::SetUp();
        CreateMapObjectList();
        db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
        loaded = db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str());
        SetMirrorDatabase(&db);
        frame = new NavChartFrame(root, "Nav", 0, 0, 800, 600, 16);
    }
    // The frame goes first, while the list and the database it was made over still exist.
    void TearDown() override
    {
        delete frame;
        SetMirrorDatabase(nullptr);
        DestroyMapObjectList();
        ContainerScreen::TearDown();
    }
    GameDatabase db;
    bool loaded = false;
    NavChartFrame* frame = nullptr;
};

TEST_F(ClassifyFromChartTest, TheMenuItemClassifiesAndADropOrMissionEndCancels)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    NavWindow& nav = *frame->Window();
    // On the heap, so that the test decides when it goes: after the last dialog has closed.
    auto* contact = new ContactTrack(nullptr);
    contact->SetMapKind(TacticalObject::kContact);
    contact->platformType = 1;
    // Makes sure the contact can be found; otherwise the menu command would have nothing to open.
    ASSERT_NE(GetMapObjectList()->Find(contact->Serial()), nullptr);
    const auto subsurface = nav.Platforms().Lists().Items(NavPlatformLists::kSubsurface);
    ASSERT_FALSE(subsurface.empty());
    auto ending = [&](const std::function<void(ClassifyDialog&)>& end) {
        // The runner keeps its own copy of end, as it stays installed after this helper returns.
        nav.Platforms().SetModalRunner([&, end](ClassifyDialog& dialog) {
            EXPECT_EQ(dialog.ShownContact(), contact);
            dialog.SelectRow(0);
            dialog.handleCommand(ClassifyDialog::kHigh, 1);
            dialog.handleCommand(ClassifyDialog::kThreat, 1);
            end(dialog);
            return dialog.result;
        });
        // 8023 is the menu item's command and the serial names the contact, so this takes the same
        // path as a click.
        EXPECT_EQ(nav.handleCommand(8023, contact->Serial()), 1);
    };
    // The mission ends, or the contact is dropped, while the dialog is open: nothing written.
    ending([&](ClassifyDialog& dialog) {
        frame->CloseForMissionEnd();
        EXPECT_EQ(dialog.result, kDialogCancel);
    });
    ending([&](ClassifyDialog& dialog) {
        // Only the notice of removal is sent. The contact itself still exists, so its fields can
        // be read below.
        nav.OnTacticalObjectRemoved(contact);
        EXPECT_EQ(dialog.result, kDialogCancel);
    });
    EXPECT_EQ(contact->confidence, 0);
    EXPECT_EQ(contact->alliance, 3);
    EXPECT_EQ(contact->classifiedEntity, nullptr);
    // The same steps ended with OK do write, which shows that the two cancelled runs were held
    // back by the cancel and left the window usable.
    ending([](ClassifyDialog& dialog) { dialog.handleCommand(kDialogOK, 0); });
    EXPECT_EQ(contact->confidence, 2);
    EXPECT_EQ(contact->alliance, 1);
    // Type 1 opens the subsurface list, and its row 0 was selected.
    EXPECT_EQ(contact->classifiedEntity, subsurface[0].record);
    delete contact;
}

TEST_F(ClassifyFromChartTest, SerialZeroTakesTheSelectedContactElseTheFirst)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    NavWindow& nav = *frame->Window();
    ContactTrack first(nullptr), second(nullptr), lost(nullptr);
    for (ContactTrack* c : {&first, &second, &lost})
        c->SetMapKind(TacticalObject::kContact);
    // Also the reason the calls with serial 0 have only two candidates.
    lost.SetHighlight(true); // a lost contact is never classified
    std::vector<const ContactTrack*> opened;
    nav.Platforms().SetModalRunner([&](ClassifyDialog& dialog) {
        opened.push_back(dialog.ShownContact());
        dialog.handleCommand(kDialogCancel, 0);
        return dialog.result;
    });
    // Nothing is selected yet, so the first contact is taken.
    nav.ClassifyBySerial(0);
    second.SetSelected(true);
    nav.ClassifyBySerial(0);
    nav.ClassifyBySerial(first.Serial());
    nav.ClassifyBySerial(lost.Serial());
    nav.ClassifyBySerial(999999); // no such object
    // Five requests give three dialogs: the first contact by default, the second once selected,
    // the first again by its serial although the second is still selected. The lost contact and
    // the unknown serial open none.
    EXPECT_EQ(opened, (std::vector<const ContactTrack*>{&first, &second, &first}));
}

} // namespace
