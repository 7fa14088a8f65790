// The panels' shared pieces: placement on a scaled screen, page titles, title fitting, edit texts,
// role lists, the time field's checks and the editor menu bar held by dialogs.
#include "Velmora/editor/EditorPanel.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "Pravel/ComboBox.h"
#include "Pravel/Menu.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/AllianceDialog.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPanelTesting.h"
#include "Velmora/editor/GoalView.h"
#include "Velmora/editor/GroupChoiceDialog.h"
#include "Velmora/editor/ListChoiceDialog.h"
#include "Velmora/editor/OwnSideDialog.h"
#include "Velmora/editor/PasswordDialog.h"
#include "Velmora/editor/ViewFilterDialog.h"
#include "Velmora/editor/WarFlagsDialog.h"
#include "Velmora/missions/TextBuffer.h"

namespace {

// The boxes are made with plain new on the fixture's panel and no test deletes them, so the tests
// keep raw pointers or references to their controls.
class PanelPiecesTest : public EditorPanelTest {
protected:
    EditBox* Box(int32_t id, int32_t w = 200) { return new EditBox(panel.get(), id, 0, 0, w, 20, nullptr, TestFont(), 0, 0); }
};

TEST_F(PanelPiecesTest, ControlsArePlacedByTheDesignScaleInWholeNumbersAndRevealedOrConcealed)
{
    // The scale is 1024/800 = 1.28 across and 768/600 = 1.28 down, and fractions are dropped: 495
    // * 1.28 = 633.6 gives 633 and 160 * 1.28 = 204.8 gives 204. An edge place such as 799, 599
    // lands on 1022, 766 and stays inside the screen.
    SetDesignScale(1024, 800, 768, 600);
    auto* a = Box(1);
    auto* b = Box(2);
    auto* c = Box(3);
    c->MoveWindow(40, 50, -1, -1);
    // All three start concealed, so that finding them shown after PlaceControls proves the call
    // revealed them, c included, although its x of -1 leaves it unplaced.
    a->Conceal();
    b->Conceal();
    c->Conceal();
    // b is listed twice and ends at its last place; c stays where it stands.
    const PlacementEntry entries[] = {{a, 495, 160}, {b, 10, 10}, {c, -1, 999}, {b, 799, 599}};
    PlaceControls(entries, 4, true);
    const struct {
        EditBox* box;
        int32_t x, y;
    } expected[] = {{a, 633, 204}, {b, 1022, 766}, {c, 40, 50}};
    for (const auto& e : expected) {
        EXPECT_EQ(e.box->x, e.x) << e.box->id;
        EXPECT_EQ(e.box->y, e.y) << e.box->id;
        EXPECT_EQ(e.box->w, 200) << e.box->id;
        EXPECT_EQ(e.box->IsConcealed(), 0) << e.box->id;
    }
    // The same entries with false conceal the controls, and the places from the first call must
    // survive that.
    PlaceControls(entries, 4, false);
    for (const auto& e : expected) {
        EXPECT_NE(e.box->IsConcealed(), 0) << e.box->id;
        EXPECT_EQ(e.box->x, e.x) << e.box->id;
    }
}

TEST_F(PanelPiecesTest, AScreenPlaceTakenBackToDesignIsPlacedWhereItWas)
{
    // Enlarged, each design place comes back itself; shrunk, one that the scale puts on the same
    // pixel.
    const struct {
        int32_t width, height;
    } screens[] = {{640, 480}, {800, 600}, {1024, 768}, {1600, 1200}};
    for (const auto& s : screens) {
        SetDesignScale(s.width, 800, s.height, 600);
        for (int32_t design = 0; design <= 800; ++design) {
            // The design height ends at 600 while the loop runs to 800, so y is held at 600 for
            // the rest of the run.
            const int32_t screenX = design * s.width / 800, screenY = std::min(design, 600) * s.height / 600;
            int32_t x = screenX, y = screenY;
            // Dividing back and dropping the fraction would not do. At 1024, design 5 is pixel 6,
            // and 6 * 800 / 1024 = 4.69 cut to 4 would be placed on pixel 5. The way back has to
            // give 5.
            ScreenToDesign(&x, &y);
            ASSERT_EQ(x * s.width / 800, screenX) << s.width << " " << design;
            ASSERT_EQ(y * s.height / 600, screenY) << s.width << " " << design;
            // On a smaller screen several design places share a pixel: at 640 both 0 and 1 land on
            // pixel 0. The exact place can therefore be asked for only from 800 up.
            if (s.width >= 800) {
                ASSERT_EQ(x, design) << s.width;
                ASSERT_EQ(y, std::min(design, 600)) << s.width;
            }
        }
    }
}

TEST_F(PanelPiecesTest, APageTitleFormatsOnlyTwoNumbersAndATitleOver218PixelsTakesTheSmallFont)
{
    Texts("562 \"Page %d of %d\"\n");
    auto& title = *new StaticText(panel.get(), 0, 635, 510, "x", TestFont(), nullptr, 0, 0, StaticText::kAlignCentre);
    title.Conceal();
    SetPageTitle(&title, 2, 4);
    EXPECT_STREQ(title.GetText(), "Page 2 of 4");
    EXPECT_EQ(title.IsConcealed(), 0);
    // A translation that asks for a text where a number is passed prints nothing.
    Texts("562 \"Page %s of %d\"\n");
    SetPageTitle(&title, 1, 3);
    EXPECT_STREQ(title.GetText(), "");

    auto small = MakeTestFont(layer, "small_font");
    Font* plain = TestFont();
    // With the stop at 209 and a glyph of 9 the text is 218 pixels wide and still fits. With the
    // stop at 210 it is 219 and one pixel too wide.
    plain->SetTabStop(1, 209);
    plain->SetTabStop(2, 210);
    const struct {
        const char* text; // a tab stop, then one glyph of advance 9
        Font* font;
    } cases[] = {{"\x01W", plain}, {"\x02W", small.get()}, {"short", plain}};
    // The order of the cases matters: the short text comes after the small font was set, so it
    // shows that plain is put back. It also leaves the title without a pointer to small, which is
    // freed when the test ends.
    for (const auto& c : cases) {
        title.SetText(c.text);
        FitPanelTitle(&title, plain, small.get());
        EXPECT_EQ(title.GetFont(), c.font) << c.text + 1;
    }
}

TEST_F(PanelPiecesTest, EditTextsGoToAndFromBuffersAndAnEmptyBoxEmptiesTheBuffer)
{
    auto* box = Box(5);
    TextBuffer buffer;
    // The buffer starts with words in it, so an empty box has to clear it and not just leave it
    // alone. The cleared buffer gives a null Text, not an empty string.
    buffer.Set("old words");
    box->SetText("");
    CopyEditText(box, buffer);
    EXPECT_EQ(buffer.Text(), nullptr);
    EXPECT_EQ(buffer.Length(), 0);
    box->SetText("Convoy at dawn");
    CopyEditText(box, buffer);
    EXPECT_EQ(buffer.View(), "Convoy at dawn");
    EXPECT_EQ(buffer.Length(), 14);
    // The box still shows the convoy text here, so a buffer that was never set must blank the box
    // as well.
    TextBuffer none;
    SetEditText(box, none);
    EXPECT_EQ(box->GetText(), "");
    SetEditText(box, buffer);
    EXPECT_EQ(box->GetText(), "Convoy at dawn");
}

TEST_F(PanelPiecesTest, TheTimeFieldIsWhiteOnlyForDdHhMmAndRefusesAThirdColonOrANinthCharacter)
{
    // Colours keep red in the low byte: 0x0000FF is the red of a text that is not yet a valid
    // time, and 0xFFFFFF the white of a complete one. Each of the three parts needs two digits.
    auto& field = *new TimeField(panel.get(), 9, 0, 0, 200, 20, nullptr, TestFont(), 0, 0);
    const struct {
        const char* text;
        uint32_t colour;
    } shown[] = {{"01:02:03", 0xFFFFFF}, {"1:02:03", 0x0000FF}, {"01-02-03", 0x0000FF}, {"01:02", 0x0000FF}, {"0a:02:03", 0x0000FF}};
    for (const auto& c : shown) {
        field.SetText(c.text);
        EXPECT_EQ(field.textColour, c.colour) << c.text;
    }
    const struct {
        const char* start;
        const char* typed;
        const char* after;
    } typing[] = {
        {"", "01:02:03", "01:02:03"}, {"", "1::2:3", "1::23"}, {"01:02:03", "4", "01:02:03"},
        {"", "12ab-34", "1234"},      {"", "0.5", "0.5"},
    };
    // The characters go in one by one, as from the keyboard. In "1::2:3" the third colon is
    // dropped and the 3 after it still accepted, giving "1::23"; letters and the minus are dropped
    // too, while a point passes.
    for (const auto& c : typing) {
        field.SetText(c.start);
        for (const char* p = c.typed; *p; ++p)
            field.WMChar(static_cast<unsigned char>(*p), 0);
        EXPECT_EQ(field.GetText(), c.after) << c.start << " + " << c.typed;
    }
    // With the last two digits selected a digit takes their place.
    field.SetText("01:02:03");
    // Both ends of the selection count: positions 6 and 7 are the 0 and the 3. The field is full
    // with eight characters, yet the 9 is taken because it replaces these two, and the text turns
    // red as its last part is down to one digit.
    field.Select(6, 7);
    field.WMChar('9', 0);
    EXPECT_EQ(field.GetText(), "01:02:9");
    EXPECT_EQ(field.textColour, 0x0000FFu);
    // The field tells its panel nothing.
    EXPECT_TRUE(panel->commands.empty());
}

TEST_F(PanelPiecesTest, TheRoleListHoldsTheRolesTheWeaponsFlyAndAllFourWithoutAnEntity)
{
    Texts("921 \"ASW\"\n922 \"ASUW\"\n923 \"AAW\"\n924 \"Strike\"\n");
    auto& combo = *new ComboBox(panel.get(), 3, 0x50200103, 0, 0, 120, 20, 100, nullptr, TestFont(), nullptr, 20, 0);
    // An item from before must be gone after the fill, so the count of 4 also checks that the list
    // is emptied first.
    combo.AddItem("left over");
    FillRoleList(db, 0, &combo);
    ASSERT_EQ(combo.GetItemCount(), 4);
    char text[80];
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(combo.GetItemData(i), i);
    // The item data is the role number and the text follows it from 921 on, so role 3 reads text
    // 924.
    combo.GetItemText(3, text, sizeof text);
    EXPECT_STREQ(text, "Strike");
    // The fixture's database gives its launcher no weapon: no role at all.
    FillRoleList(db, 130, &combo);
    EXPECT_EQ(combo.GetItemCount(), 0);
}

TEST_F(PanelPiecesTest, NamesWithQuotesOrControlCharactersAreNotWritable)
{
    // The last name begins with byte 0xC5, which is negative where char is signed. A check for
    // control characters that compares plain chars with 0x20 would refuse it. An empty name counts
    // as writable.
    const struct {
        const char* name;
        bool writable;
    } cases[] = {{"Northern screen", true}, {"", true}, {"The \"Ghost\"", false}, {"two\nlines", false}, {"tab\there", false}, {"\xC5land", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsWritableName(c.name), c.writable) << c.name;
}

TEST_F(PanelPiecesTest, DialogsHoldTheEditorMenuBarOffUntilTheLastOneGoes)
{
    auto editor = Screen();
    Menu* bar = editor->MenuBar();
    ASSERT_NE(bar, nullptr);
    // The lock is given a child window and not the editor itself, so it has to find the editor
    // screen through the parents.
    BaseWindow child(editor.get(), "child", 0, 0, 10, 10, 77);
    {
        // The outer lock sits in a unique_ptr so that the test can release it by hand after the
        // inner one has left its scope. The bar must stay off until that second release.
        auto outer = std::make_unique<EditorMenuBarLock>(&child);
        EXPECT_EQ(bar->enabled, 0);
        {
            EditorMenuBarLock inner(editor.get());
            EXPECT_EQ(bar->enabled, 0);
        }
        EXPECT_EQ(bar->enabled, 0);
        outer.reset();
        EXPECT_EQ(bar->enabled, 1);
    }
    // Outside the editor screen nothing is held.
    EditorMenuBarLock elsewhere(panel.get());
    EXPECT_EQ(bar->enabled, 1);
}


TEST_F(PanelPiecesTest, TheMissionWideDialogsHoldTheMenuBarButTheWarFlagsDoNot)
{
    auto editor = Screen();
    Menu* bar = editor->MenuBar();
    ASSERT_NE(bar, nullptr);
    // This is the document of the new editor screen. The name hides the fixture's own document,
    // which is a different object.
    EditorDocument& document = *editor->Document();
    const bool checks[9] = {true, true, true, true, true, true, true, true, true};
    const struct {
        const char* name;
        // Each case builds its dialog only when called. Dialogs built in the table would all be
        // alive together, and one would hold the bar for the others.
        std::function<std::unique_ptr<BaseWindow>()> make;
        bool holds;
    } cases[] = {
        {"formation list", [&] { return std::make_unique<ListChoiceDialog>(editor.get(), document, ListChoiceDialog::kJoin); }, true},
        {"group list", [&] { return std::make_unique<ListChoiceDialog>(editor.get(), document, ListChoiceDialog::kGroups); }, true},
        {"view filter", [&] { return std::make_unique<ViewFilterDialog>(editor.get(), document, checks, checks); }, true},
        {"own side", [&] { return std::make_unique<OwnSideDialog>(editor.get(), 0); }, true},
        {"alliances", [&] { return std::make_unique<AllianceDialog>(editor.get(), document.alliances); }, true},
        {"password", [&] { return std::make_unique<PasswordDialog>(editor.get(), PasswordDialog::kSet); }, true},
        {"goal view", [&] { return std::make_unique<GoalView>(editor.get(), document); }, true},
        {"group choice", [&] { return std::make_unique<GroupChoiceDialog>(editor.get(), document); }, true},
        {"war flags", [&] { return std::make_unique<WarFlagsDialog>(editor.get(), document.atWar); }, false},
    };
    for (const auto& c : cases) {
        {
            // The dialog ends with this inner block, before the check that the bar is back on,
            // which also gives the next case a clean start.
            auto dialog = c.make();
            EXPECT_EQ(bar->enabled, c.holds ? 0 : 1) << c.name;
        }
        EXPECT_EQ(bar->enabled, 1) << c.name << " closed";
    }
}

} // namespace
