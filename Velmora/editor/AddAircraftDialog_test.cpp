// The add-aircraft dialog: the country, class and aircraft choices, and what it refuses or
// appends for a platform and for an air corridor.
#include "Velmora/editor/AddAircraftDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Drives the dialog directly, with no modal loop: Pick selects an item and sends the command a
// click would cause, and Offer goes through a whole dialog up to Validate. The tests then look at
// the object's aircraft list for what was appended and at the fixture's boxes for the numbers of
// the messages shown. Because the dialog writes straight into the object, results outlive the
// dialog that Offer creates.
class AddAircraftTest : public EditorPanelTest {
protected:
    static ComboBox* Choice(AddAircraftDialog& d, int32_t id) { return static_cast<ComboBox*>(d.FindChildById(id)); }
    // Picks the item whose text is text, as a click does.
    static bool Pick(AddAircraftDialog& d, int32_t id, const char* text)
    {
        ComboBox* combo = Choice(d, id);
        char item[80];
        for (int32_t i = 0; i < combo->GetItemCount(); ++i) {
            combo->GetItemText(i, item, sizeof item);
            // A match on part of the text is enough and the first hit wins, so a class can be
            // found by the name of an aircraft it contains.
            if (std::string(item).find(text) != std::string::npos) {
                combo->SelectItem(i);
                // The command is sent by hand because handleCommand is what fills the dependent
                // boxes.
                d.handleCommand(id, ComboBox::kItemChosen);
                return true;
            }
        }
        return false;
    }
    static std::vector<std::string> Items(AddAircraftDialog& d, int32_t id)
    {
        std::vector<std::string> out;
        char item[80];
        for (int32_t i = 0; i < Choice(d, id)->GetItemCount(); ++i) {
            Choice(d, id)->GetItemText(i, item, sizeof item);
            out.push_back(item);
        }
        return out;
    }
    // The aircraft's name also serves to find its class, so it must occur in the class text. A
    // fresh dialog is used for each offer, while the object carries over from one to the next.
    int32_t Offer(EditorMapObject* object, const char* aircraft, const char* count)
    {
        AddAircraftDialog dialog(panel.get(), db, object);
        EXPECT_TRUE(Pick(dialog, AddAircraftDialog::kCountry, "Veltmark"));
        EXPECT_TRUE(Pick(dialog, AddAircraftDialog::kClass, aircraft));
        EXPECT_TRUE(Pick(dialog, AddAircraftDialog::kAircraft, aircraft));
        static_cast<EditBox*>(dialog.FindChildById(AddAircraftDialog::kCount))->SetText(count);
        return dialog.Validate();
    }
};

TEST_F(AddAircraftTest, TheChoicesNarrowFromCountryToTheAircraftOfAClass)
{
    EditorPlatform* ship = Add(2, 130, 30, 30);
    AddAircraftDialog dialog(panel.get(), db, ship);
    EXPECT_EQ(Items(dialog, AddAircraftDialog::kCountry), std::vector<std::string>{"Veltmark"});
    EXPECT_TRUE(Items(dialog, AddAircraftDialog::kClass).empty());
    EXPECT_EQ(static_cast<EditBox*>(dialog.FindChildById(AddAircraftDialog::kCount))->GetText(), "0");
    ASSERT_TRUE(Pick(dialog, AddAircraftDialog::kCountry, "Veltmark"));
    const auto classes = Items(dialog, AddAircraftDialog::kClass);
    ASSERT_EQ(classes.size(), 2u); // the aircraft and the helicopter, no ship
    EXPECT_TRUE(Items(dialog, AddAircraftDialog::kAircraft).empty());
    ASSERT_TRUE(Pick(dialog, AddAircraftDialog::kClass, "Skua"));
    EXPECT_EQ(Items(dialog, AddAircraftDialog::kAircraft), std::vector<std::string>{"Skua"});
    // Nothing chosen yet in the aircraft box: refused without a word.
    EXPECT_EQ(dialog.Validate(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AddAircraftTest, APlatformTakesEachTypeOnceWithAWholeCountUpToFifty)
{
    EditorPlatform* ship = Add(2, 130, 30, 30);
    const int32_t before = ship->aircraft.Count();
    const struct {
        const char *aircraft, *count;
        int32_t accepted, box;
    } cases[] = {
        {"Skua", "51", 0, 682}, {"Skua", "-1", 0, 682}, {"Skua", "12abc", 0, 682}, {"Skua", "", 1, 0},
        {"Skua", "3", 0, 465},  {"Kestrel", "50", 0, 465},
    };
    // The order of the cases matters. The first three fail on the count and append nothing; the
    // empty count reads as 0 and adds Skua; the next Skua is therefore a duplicate. Kestrel is
    // refused with the valid count 50 because the ship has it from the start.
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(Offer(ship, c.aircraft, c.count), c.accepted) << c.aircraft << " " << c.count;
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.aircraft << " " << c.count;
    }
    // One of the six offers was accepted, so the list has grown by exactly one.
    ASSERT_EQ(ship->aircraft.Count(), before + 1);
    EXPECT_EQ(ship->aircraft.Last()->entity, 170);
    EXPECT_EQ(ship->aircraft.Last()->count, 0);
    std::string block;
    ship->WriteToMission(block);
    EXPECT_NE(block.find("AIRCRAFT 170 0"), std::string::npos) << block;
}

TEST_F(AddAircraftTest, ACorridorRefusesASixthType)
{
    EditorAirCorridor corridor(view.get(), 20, 20);
    // Entities 900 to 903 take four of the five places and leave one for Skua.
    for (int32_t i = 0; i < 4; ++i)
        corridor.aircraft.Append(new CorridorAircraft{900 + i, 1});
    EXPECT_EQ(Offer(&corridor, "Skua", "7"), 1);
    EXPECT_EQ(corridor.aircraft.Last()->entity, 170);
    EXPECT_EQ(corridor.aircraft.Last()->count, 7);
    EXPECT_EQ(Offer(&corridor, "Kestrel", "1"), 0);
    // The boxes are not cleared between the two offers, so a single 658 also shows that the
    // accepted one raised no message.
    EXPECT_EQ(boxes, std::vector<int32_t>{658});
    EXPECT_EQ(corridor.aircraft.Count(), 5);
}

} // namespace
