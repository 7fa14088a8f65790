// The aircraft alert dialog on a ship with one helicopter spot and one launching deck: launch
// positions shared by flexible aircraft, the standby limits, the row limit, OK and Cancel.
#include "Velmora/editor/AircraftAlertDialog.h"

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

// Checks the alert dialog against a small database of its own, which the fixture parses from this
// text, writes to a directory and loads. The ship's three strips give one position of kind A, one
// of kind B and one that counts as neither. Of the aircraft, 410 is flexible because its slowSpeed
// is 0, 420 is a helicopter and 430 has a slowSpeed of 120 and so needs a deck. The tests allot
// aircraft to the ship before opening the dialog, since its constructor reads the allotments, then
// click rows and compare states, counters and refusals.
const char* const kAlertTables = R"(
Country 1 "Veltmark"
END
Class 1 "Askel" countryLink=1
END
Class 2 "Tern" countryLink=1
END
Class 3 "Kestrel" countryLink=1
END
Class 4 "Gannet" countryLink=1
END
Airstrip 1 "Spot" capabilities=0x4
END
Airstrip 2 "Deck" capabilities=0x2
END
Airstrip 3 "Recovery" capabilities=0x1
END
Sensor 1 "Radar"
END
Profile 1 "ASKEL"
END
Mast 1 "Mast"
END
Launcher 1 "Rail"
END
Model3D 0 "ASKEL"
END
Object 1 "ASKEL" category=2 maxSpeed=30 airstrips=1,2,3
END
Object 2 "TERN" category=3 maxSpeed=400 slowSpeed=0
END
Object 3 "HELO" category=4 maxSpeed=140
END
Object 4 "JET" category=3 maxSpeed=500 slowSpeed=120
END
Entity 400 "Askel" classLink=1 tagName="ASKEL"
END
Entity 410 "Tern" classLink=2 tagName="TERN"
END
Entity 420 "Kestrel" classLink=3 tagName="HELO"
END
Entity 430 "Gannet" classLink=4 tagName="JET"
END
)";

class AircraftAlerts : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kAlertTables, "a", tables, error)) << error;
        // Clears tables left by an earlier run, so that only those of this text are loaded.
        std::filesystem::remove_all("alertdb");
        ASSERT_TRUE(WriteDatabaseTables(tables, "alertdb", "a", 'e', "", error)) << error;
        ASSERT_TRUE(alertDb.Load("alertdb"));
        ship = new EditorPlatform(view.get(), 50, 50, 2, 0, 0, 10, 0);
        ship->SetEntityQuiet(400);
        document->AddObject(ship);
    }
    // The order of the calls is the order of the types in the combo, so the first allotment is
    // index 0 for ShowType.
    AircraftAllotment* Allot(int32_t entity, int32_t count)
    {
        auto* a = new AircraftAllotment;
        a->entity = entity;
        a->count = count;
        ship->aircraft.Append(a);
        return a;
    }
    // Selects the entry and sends the command by hand; the dialog ignores it if that type is
    // already on show.
    void ShowType(AircraftAlertDialog& d, int32_t index)
    {
        static_cast<ComboBox*>(d.FindChildById(AircraftAlertDialog::kTypes))->SelectItem(index);
        d.handleCommand(AircraftAlertDialog::kTypes, ComboBox::kItemChosen);
    }
    GameDatabase alertDb;
    EditorPlatform* ship = nullptr;
};

TEST_F(AircraftAlerts, AFlexibleAircraftGivesItsSpotToAHelicopterUntilBothPositionsAreTaken)
{
    AircraftAllotment* tern = Allot(410, 1);
    Allot(420, 2);
    AircraftAlertDialog d(panel.get(), ship, alertDb);
    EXPECT_EQ(d.capacityA, 1);
    EXPECT_EQ(d.capacityB, 1);
    ASSERT_EQ(d.ShownRows().size(), 1u);
    d.ShownRows()[0]->Click(0);
    EXPECT_EQ(tern->slots[0].spare, 1);
    ShowType(d, 1);
    ASSERT_EQ(d.ShownRows().size(), 2u);
    d.ShownRows()[0]->Click(0);
    EXPECT_EQ(d.ShownRows()[0]->state, 3);
    // The only spot was taken, so the helicopter got it and the Tern's mark went from 1 to 0, the
    // deck.
    EXPECT_EQ(tern->slots[0].spare, 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{});
    d.ShownRows()[1]->Click(0);
    EXPECT_EQ(d.ShownRows()[1]->state, 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{934});
    EXPECT_EQ(d.refusedText, 934);
    EXPECT_EQ(d.refusedCount, 2);
    // Two aircraft on Alert 5, one position of each kind used, one of the two aircraft flexible.
    // The refused click left no trace in the counters.
    EXPECT_EQ((std::vector<int32_t>{d.alert5, d.usedA, d.usedB, d.flexibleOnAlert5}), (std::vector<int32_t>{2, 1, 1, 1}));
    // Clicking the pressed button releases the aircraft and its position.
    d.ShownRows()[0]->Click(0);
    EXPECT_EQ(d.ShownRows()[0]->state, 0);
    // Only the helicopter's spot is freed; the Tern stays on the deck it was moved to.
    EXPECT_EQ((std::vector<int32_t>{d.alert5, d.usedA, d.usedB, d.flexibleOnAlert5}), (std::vector<int32_t>{1, 0, 1, 1}));
    d.ShownRows()[1]->Click(0);
    EXPECT_EQ(d.ShownRows()[1]->state, 3);
}

TEST_F(AircraftAlerts, WithoutFlexibleAircraftEachKindRefusesWithItsOwnCount)
{
    Allot(420, 2);
    Allot(430, 2);
    AircraftAlertDialog d(panel.get(), ship, alertDb);
    const struct {
        // The cases share one dialog and build on each other: the first row of a type takes its
        // only position, so the second is refused with a count of 1.
        int32_t type, row, box, count;
    } cases[] = {{0, 0, 0, 0}, {0, 1, 932, 1}, {1, 0, 0, 0}, {1, 1, 933, 1}};
    for (const auto& c : cases) {
        ShowType(d, c.type);
        // Clicks that succeed leave refusedText alone, so it is cleared to tell them from
        // refusals.
        d.refusedText = 0;
        d.ShownRows()[static_cast<size_t>(c.row)]->Click(0);
        EXPECT_EQ(d.refusedText, c.box) << c.type << " " << c.row;
        EXPECT_EQ(d.refusedText ? d.refusedCount : 0, c.count) << c.type << " " << c.row;
    }
}

TEST_F(AircraftAlerts, ACommandReachesTheRowWhoseButtonSentItThoughIdsRepeatAcrossRows)
{
    Allot(430, 3);
    AircraftAlertDialog d(panel.get(), ship, alertDb);
    AlertRow* first = d.ShownRows()[0];
    AlertRow* second = d.ShownRows()[1];
    // Row 12001's first button and row 12000's second both have the id 24023.
    ASSERT_EQ(second->Button(0)->id, first->Button(1)->id);
    SendWindowCommand(second->Button(0), second->Button(0)->id, 0);
    EXPECT_EQ(second->state, 3);
    EXPECT_EQ(first->state, 0);
    SendWindowCommand(first->Button(1), first->Button(1)->id, 0);
    EXPECT_EQ(first->state, 2);
    EXPECT_EQ(second->state, 3);
}

TEST_F(AircraftAlerts, StandbyIsLimitedTo24OverAllTypesAndRowsTo20)
{
    Allot(430, 30);
    Allot(420, 10);
    AircraftAlertDialog d(panel.get(), ship, alertDb);
    EXPECT_EQ(d.ShownRows().size(), 20u);
    EXPECT_EQ(d.h, 480); // 17 x 20 + 160, capped
    // In the first round 20 rows of one type and 4 of the other fill Alert 15, and the fifth is
    // refused. In the second the same 24 rows move to Alert 30, which empties Alert 15 and fills
    // the other limit.
    for (int32_t button : {1, 2}) {
        for (size_t j = 0; j < 20; ++j)
            d.ShownRows()[j]->Click(button);
        ShowType(d, 1);
        for (size_t j = 0; j < 4; ++j)
            d.ShownRows()[j]->Click(button);
        boxes.clear();
        d.ShownRows()[4]->Click(button);
        EXPECT_EQ(boxes, std::vector<int32_t>{button == 1 ? 261 : 262});
        EXPECT_EQ(d.ShownRows()[4]->state, 0);
        // A row moved from one standby to the other frees its place there.
        ShowType(d, 0);
    }
    EXPECT_EQ(d.alert15, 0);
    EXPECT_EQ(d.alert30, 24);
    // The rows are shown again here, not built, so the height is 17 x 20 + 130 = 470, under the
    // cap.
    EXPECT_EQ(d.h, 17 * 20 + 130 > 480 ? 480 : 17 * 20 + 130);
}

TEST_F(AircraftAlerts, OkWritesTheStatesAndCancelLeavesTheSlotsAsTheyWere)
{
    for (bool ok : {true, false}) {
        ship->aircraft.Clear();
        AircraftAllotment* tern = Allot(410, 2);
        AircraftAllotment* kestrel = Allot(420, 1);
        // The dialog itself never sets a spare of 7, so finding it after Cancel proves that the
        // saved slot came back.
        kestrel->slots = {AlertSlot{0, 3, 7}};
        {
            AircraftAlertDialog d(panel.get(), ship, alertDb);
            d.ShownRows()[0]->Click(0); // the Kestrel holds the spot: the Tern takes the deck
            d.ShownRows()[1]->Click(2);
            d.handleCommand(ok ? kDialogOK : kDialogCancel, 0);
        }
        if (ok) {
            ASSERT_EQ(tern->slots.size(), 2u);
            // Aircraft 0 went to Alert 5, state 3, and aircraft 1 to Alert 30, state 1.
            EXPECT_EQ((std::vector<int32_t>{tern->slots[0].aircraft, tern->slots[0].state, tern->slots[1].aircraft, tern->slots[1].state}),
                      (std::vector<int32_t>{0, 3, 1, 1}));
        } else {
            // The two slots were made only by showing the type, so Cancel removes them again.
            EXPECT_TRUE(tern->slots.empty());
            ASSERT_EQ(kestrel->slots.size(), 1u);
            EXPECT_EQ((std::vector<int32_t>{kestrel->slots[0].state, kestrel->slots[0].spare}), (std::vector<int32_t>{3, 7}));
        }
    }
}

TEST_F(AircraftAlerts, EachTypesRowsAreDrawnInsideTheDialogOneUnderAnother)
{
    Allot(420, 2);
    Allot(410, 3);
    AircraftAlertDialog d(panel.get(), ship, alertDb);
    // Going back to type 0 tests rows that were hidden and shown again, not just new ones.
    for (int32_t type : {0, 1, 0}) {
        ShowType(d, type);
        const std::vector<AlertRow*>& rows = d.ShownRows();
        ASSERT_EQ(rows.size(), type == 0 ? 2u : 3u);
        for (size_t j = 0; j < rows.size(); ++j) {
            // Drawn only as the dialog's children; placed from its top left as it moves.
            EXPECT_TRUE(d.children.Contains(rows[j])) << type << " " << j;
            EXPECT_EQ(rows[j]->x, d.x) << type << " " << j;
            EXPECT_EQ(rows[j]->y, d.y + 61 + 17 * static_cast<int32_t>(j)) << type << " " << j;
            EXPECT_LE(rows[j]->y + rows[j]->h, d.y + d.h) << type << " " << j;
        }
    }
}

} // namespace
