// The air station panel: the types its combos offer from the host's pool, aircraft taken and
// given back as types are chosen, and the names it refuses.
#include "Velmora/editor/AirStationPanel.h"

#include "Pravel/ComboBox.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Runs the air station panel against a host whose pool holds two of type 160 and an allotment of
// type 170 that is down to none, the last 170 being in the station's second slot. The tests show
// the panel for a station, then look at the combos, pick types in them or fill the edit boxes and
// call Apply. Results are read from the station, the host's pool and the message numbers in boxes.
// Show must come before a pick, since it fills the combos that Choose searches.
class AirStationPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        Texts("514 \"None\"\n534 \"Aircraft %d\"\n1750 \"No quotes\"\n");
        host = Add(2, 130, 30, 30);
        auto* skua = new AircraftAllotment;
        skua->entity = 170;
        skua->count = 0;
        host->aircraft.Append(skua);
        station = new EditorAirStation(view.get(), host, 35, 35);
        host->AddAirStation(station);
        document->AddObject(station);
        document->selection = station;
        station->second.entity = 170;
        station->second.count = 1;
        stations = std::make_unique<AirStationPanel>(panel.get(), *document);
    }
    void TearDown() override
    {
        // The panel keeps a reference to the fixture's document, so it goes before the base class
        // takes the fixture down.
        stations.reset();
        EditorPanelTest::TearDown();
    }
    std::vector<int32_t> Data(int32_t slot)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < stations->AircraftBox(slot)->GetItemCount(); ++i)
            out.push_back(stations->AircraftBox(slot)->GetItemData(i));
        return out;
    }
    // Gives -99 for a type the host has no allotment of, so that a missing allotment is not
    // mistaken for one with a count of 0.
    int32_t Pool(int32_t entity)
    {
        host->aircraft.Rewind();
        while (AircraftAllotment* a = host->aircraft.Next())
            if (a->entity == entity)
                return a->count;
        return -99;
    }
    // Selects the entry by its item data, 0 being the none entry, then sends the command by hand
    // as the panel acts on the command.
    void Choose(int32_t slot, int32_t data)
    {
        ComboBox* combo = stations->AircraftBox(slot);
        combo->SelectItem(combo->FindItemByData(data, 0));
        stations->HandleCommand(slot == 0 ? AirStationPanel::kFirstAircraft : AirStationPanel::kSecondAircraft, ComboBox::kItemChosen);
    }
    EditorPlatform* host = nullptr;
    EditorAirStation* station = nullptr;
    std::unique_ptr<AirStationPanel> stations;
};

TEST_F(AirStationPanelTest, ATypeWithNoneLeftStaysOnlyInTheComboOfTheSlotHoldingIt)
{
    ASSERT_EQ(Pool(160), 2);
    stations->Show(station);
    EXPECT_EQ(Data(0), (std::vector<int32_t>{160, 0}));
    // Type 170 has a count of 0 in the pool, yet this slot holds one, so its own combo must still
    // list it.
    EXPECT_EQ(Data(1), (std::vector<int32_t>{160, 170, 0}));
    EXPECT_EQ(stations->AircraftBox(1)->GetSelectedIndex(), 1);
}

TEST_F(AirStationPanelTest, ChoosingATypeTakesOneFromTheHostAndNoneGivesItBack)
{
    stations->Show(station);
    const struct {
        int32_t slot, data;
        int32_t entity, kestrels;
    } steps[] = {
        {0, 160, 160, 1}, // taken from the host
        {0, 160, 160, 1}, // the held type again: nothing
        {0, 0, -1, 2},    // none: given back
        {0, 160, 160, 1},
    };
    for (const auto& s : steps) {
        Choose(s.slot, s.data);
        EXPECT_EQ(station->first.entity, s.entity) << s.data;
        EXPECT_EQ(Pool(160), s.kestrels) << s.data;
    }
    // The second slot swaps its last Skua for the last Kestrel.
    Choose(1, 160);
    // The first slot took one 160 and left 1, which this slot takes; its 170 goes back, from 0 to
    // 1.
    EXPECT_EQ(station->second.entity, 160);
    EXPECT_EQ(Pool(160), 0);
    EXPECT_EQ(Pool(170), 1);
}

TEST_F(AirStationPanelTest, AStationWithoutHostOffersNothingAndIgnoresTheCombos)
{
    auto* lone = new EditorAirStation(view.get(), nullptr, 40, 40);
    document->AddObject(lone);
    document->selection = lone;
    stations->Show(lone);
    EXPECT_EQ(stations->AircraftBox(0)->GetItemCount(), 0);
    EXPECT_EQ(stations->AircraftBox(1)->GetItemCount(), 0);
    EXPECT_EQ(stations->HandleCommand(AirStationPanel::kFirstAircraft, ComboBox::kItemChosen), 0);
}

TEST_F(AirStationPanelTest, ANameWithQuotesIsRefusedAndTheOldNameKept)
{
    station->name = "Cap north";
    stations->Show(station);
    stations->NameBox()->SetText("The \"Gate\"");
    stations->AltitudeBox()->SetText("3000");
    stations->Apply(station);
    EXPECT_EQ(station->name, "Cap north");
    EXPECT_EQ(boxes, std::vector<int32_t>{1750});
    // A refused name does not stop the rest of Apply: the altitude is still stored, in depth.
    EXPECT_EQ(station->depth, 3000);
    stations->NameBox()->SetText("Cap south");
    stations->AltitudeBox()->SetText("high");
    stations->Apply(station);
    EXPECT_EQ(station->name, "Cap south");
    EXPECT_EQ(station->depth, 0);
}

} // namespace
