// The text mark's edit: what OK stores, from an untouched placeholder to a typed note.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlsTesting.h"
#include "Pravel/EditBox.h"
#include "Pravel/ReadOut.h"
#include "Pravel/SimpleButton.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MarkEditDialog.h"

namespace {

// Tests the mark dialogs without running them modally. A dialog is built on the fixture's panel,
// its controls are set or a command is sent to it, and Validate is called directly to see what
// reaches the mark or the callback. Marks are map objects that register as they are made, so the
// tests that make them declare a list first. Layout is checked through the controls' positions,
// and the last test covers the mark's side of closing an open edit.
class MarkEditTest : public ControlsTest {};

TEST_F(MarkEditTest, OkStoresTheBoxTextAndNeverThePlaceholder)
{
    struct Case {
        const char* before;
        const char* typed; // null: the box is left as it opened
        std::string after;
    };
    // Ten characters over the limit of 50, so the last case shows the text being cut. The table
    // keeps a pointer into this string, so it has to outlive the cases.
    const std::string longer(60, 'n');
    const Case cases[] = {
        {"", nullptr, ""}, {"", "Reef", "Reef"}, {"Old", nullptr, "Old"}, {"Old", "", ""}, {"", longer.c_str(), longer.substr(0, 50)},
    };
    MapObjectList list;
    for (const Case& c : cases) {
        TextMark mark(0, 0);
        mark.SetText(c.before);
        // Declared after the mark and so destroyed before it, which the dialog's reference to the
        // mark needs.
        auto dialog = std::make_unique<TextMarkDialog>(panel.get(), mark);
        if (c.typed)
            dialog->Box()->SetText(c.typed);
        EXPECT_EQ(dialog->Validate(), 1);
        EXPECT_EQ(mark.Text(), c.after) << c.before << " / " << (c.typed ? c.typed : "(untouched)");
    }
}

TEST_F(MarkEditTest, TheRingDialogShowsTheRadiusAndKeepsWhatWasNotChanged)
{
    MapObjectList list;
    struct Case {
        int32_t command, value; // 0: OK on the dialog as it opened
        double after;
    };
    // The first case keeps all of 12.37, although the fields show just 12 and 3. A new whole part
    // keeps .37, while new tenths drop the hundredths: 12.8, and 12.0 for a zero.
    const Case cases[] = {{0, 0, 12.37}, {9001, 5, 5.37}, {9002, 8, 12.8}, {9002, 0, 12.0}};
    for (const Case& c : cases) {
        RangeRingMark ring(0, 0, 0, 1828.8);
        ring.SetRingRadius(12.37);
        auto dialog = std::make_unique<RangeRingDialog>(panel.get(), ring);
        EXPECT_GT(dialog->Tenths()->x, dialog->Whole()->x + dialog->Whole()->w);
        EXPECT_LT(dialog->Tenths()->x, dialog->Whole()->x + dialog->Whole()->w + 40) << "just after the whole part";
        EXPECT_EQ(dialog->Whole()->GetValue(), 12);
        // 3 and not 4, because the hundredths are cut off and not rounded.
        EXPECT_EQ(dialog->Tenths()->GetValue(), 3);
        if (c.command)
            dialog->handleCommand(c.command, c.value);
        // The command went to the dialog alone, so the read-outs still show 12 and 3. The result
        // proves that Validate stores the dialog's own radius.
        EXPECT_EQ(dialog->Validate(), 1);
        EXPECT_NEAR(ring.RingRadius(), c.after, 1e-9) << c.command << " " << c.value;
        EXPECT_EQ(ring.Name(), "") << "the untouched placeholder is no name";
    }
    RangeRingMark named(0, 0, 0, 1828.8);
    named.SetName("Shoal");
    auto dialog = std::make_unique<RangeRingDialog>(panel.get(), named);
    dialog->Box()->SetText("Reef");
    dialog->Validate();
    EXPECT_EQ(named.Name(), "Reef");
}

TEST_F(MarkEditTest, TheWaypointEntryShowsThePositionAndStaysOpenOnARefusal)
{
    // In order: 12 degrees 7 minutes, south set, then 145 degrees 59 minutes, west not set.
    const NavPlotLatLong shown{12, 7, 1, 145, 59, 0};
    std::vector<NavPlotLatLong> placed;
    int32_t answer = 0;
    std::vector<int32_t> boxes;
    // answer is captured by reference, so changing it below turns the same dialog from refusing to
    // accepting.
    auto dialog = std::make_unique<WaypointDialog>(panel.get(), shown, [&](const NavPlotLatLong& e) {
        placed.push_back(e);
        return answer;
    });
    // Takes the place of the message box, which would otherwise be shown on the refusal.
    dialog->showError = [&](int32_t text) { boxes.push_back(text); };
    EXPECT_EQ(dialog->Field(0)->GetValue(), 12);
    EXPECT_EQ(dialog->Field(1)->GetValue(), 7);
    EXPECT_EQ(dialog->Field(2)->GetValue(), 145);
    EXPECT_EQ(dialog->Field(3)->GetValue(), 59);
    EXPECT_EQ(dialog->Hemisphere(0)->GetSelectedIndex(), 1) << "south";
    EXPECT_EQ(dialog->Hemisphere(1)->GetSelectedIndex(), 0) << "east";
    EXPECT_GE(dialog->w, 390);
    // Each row reads left to right inside the dialog: degrees, minutes, the hemisphere.
    for (int32_t r = 0; r < 2; ++r) {
        const BaseWindow* parts[3] = {dialog->Field(2 * r), dialog->Field(2 * r + 1), dialog->Hemisphere(r)};
        for (int32_t i = 0; i < 3; ++i) {
            // The first part is held against the dialog's left edge, each later one against the
            // right end of the part before it.
            EXPECT_GE(parts[i]->x, dialog->x + (i ? parts[i - 1]->x - dialog->x + parts[i - 1]->w : 0)) << r << " " << i;
            EXPECT_LE(parts[i]->x + parts[i]->w, dialog->x + dialog->w) << r << " " << i;
        }
    }

    // The changed fields and sides reach the waypoint; a refusal is named and keeps the dialog.
    dialog->Field(0)->SetValue(90, 0);
    dialog->Field(3)->SetValue(0, 0);
    dialog->Hemisphere(0)->SelectItem(0);
    dialog->Hemisphere(1)->SelectItem(1);
    answer = 1176;
    EXPECT_EQ(dialog->Validate(), 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{1176});
    answer = 0;
    EXPECT_EQ(dialog->Validate(), 1);
    EXPECT_EQ(boxes.size(), 1u);
    // The callback also ran for the refused try, so the accepted entry is the second. In it the 7
    // minutes and 145 degrees that were not touched are still there.
    ASSERT_EQ(placed.size(), 2u);
    const NavPlotLatLong e = placed[1];
    EXPECT_EQ(std::vector<int32_t>({e.latitudeDegrees, e.latitudeMinutes, e.south, e.longitudeDegrees, e.longitudeMinutes, e.west}),
              std::vector<int32_t>({90, 7, 0, 145, 0, 1}));
}

TEST_F(MarkEditTest, EveryMarkDialogHasTheSmallOkAndCancelAtItsLowerRight)
{
    MapObjectList list;
    TextMark note(0, 0);
    RangeRingMark ring(0, 0, 0, 1828.8);
    std::vector<std::unique_ptr<FramedDialog>> dialogs;
    dialogs.push_back(std::make_unique<TextMarkDialog>(panel.get(), note));
    dialogs.push_back(std::make_unique<RangeRingDialog>(panel.get(), ring));
    // The empty callback is enough here, since Validate is not called.
    dialogs.push_back(std::make_unique<WaypointDialog>(panel.get(), NavPlotLatLong{}, nullptr));
    for (auto& d : dialogs) {
        const struct {
            int32_t id;
            const char* strip;
            int32_t x;
        } expected[] = {{3, "gen_dlg_ok_sm.bmp", d->w - 54}, {4, "gen_dlg_cancel_sm.bmp", d->w - 123}};
        for (const auto& e : expected) {
            auto* b = dynamic_cast<SimpleButton*>(d->FindChildById(e.id));
            ASSERT_NE(b, nullptr) << e.strip;
            EXPECT_EQ(b->bitmap, e.strip);
            // Controls hold screen positions, so the dialog's own corner is taken off before
            // comparing.
            EXPECT_EQ(std::vector<int32_t>({b->x - d->x, b->y - d->y, b->w, b->h}), std::vector<int32_t>({e.x, d->h - 40, 23, 23}))
                << e.strip;
        }
    }
    // Dialogs close as they opened, the newest first.
    while (!dialogs.empty())
        dialogs.pop_back();
}

TEST_F(MarkEditTest, AMarkThatGoesClosesItsOpenEditFirst)
{
    MapObjectList list;
    int closed = 0;
    auto mark = std::make_unique<TextMark>(0, 0);
    // Stands in for the callback that EditMarkModally sets on a mark while its dialog is open.
    mark->closeEdit = [&closed] { ++closed; };
    mark.reset();
    EXPECT_EQ(closed, 1);
}

} // namespace
