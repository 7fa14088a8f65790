// The launch panel as the host lays it out: nothing it shows lies over another of its elements,
// whichever presets group each half shows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stations/firecontrol/LayoutTesting.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// Loads the built station library into a test host, reads its table of elements, and measures each
// with the sample font and the art manifest. The first test compares pairs of elements that can be
// on screen together, and the second checks every measurable element against the console's wells.
// Both skip elements that give no box, so each also demands a minimum number of measured ones.
// Each resets the shared services and loads its own station, so neither relies on the other having
// run.
TEST(CastrelLayout, NothingTheLaunchPanelShowsLiesOverAnotherOfItsElements)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Castrel.so", &error)) << error;
    WidgetDefinition* defs = nullptr;
    const int32_t count = station.getElements ? station.getElements(&defs) : 0;
    ASSERT_EQ(count, 131);
    // The station loads the host's own font: the sample install's plain face.
    const ElementBoxes boxes(VELMORA_BINARY_DIR "/sample/graphics/fru_plain.dim",
                             VELMORA_SOURCE_DIR "/content/interface/SSX9/castrel/manifest.txt");
    ASSERT_TRUE(boxes.Loaded()) << "the sample install's font and the art's manifest";
    // Ids that belong to some group. An element whose id is missing here counts as shown whichever
    // group is up.
    std::set<int32_t> grouped;
    std::vector<const WidgetDefinition*> groups;
    for (int32_t i = 0; i < count; ++i)
        if (defs[i].type == 26) {
            groups.push_back(&defs[i]);
            // For an element of type 26 the widget pointer is an array of element ids and x is its
            // length, not a position.
            const auto* ids = static_cast<const int32_t*>(defs[i].widget);
            grouped.insert(ids, ids + defs[i].x);
        }
    ASSERT_EQ(groups.size(), 18u);
    auto boxOf = [&](int32_t i, ElementBoxes::Box* b) { return boxes.Measure(defs[i], defs[i].text ? defs[i].text : "", b); };
    std::vector<std::pair<int32_t, ElementBoxes::Box>> always;
    for (int32_t i = 0; i < count; ++i)
        if (ElementBoxes::Box b{}; !grouped.count(defs[i].id) && boxOf(i, &b))
            always.emplace_back(defs[i].id, b);
    // Without this floor the overlap check could pass with almost nothing measured.
    ASSERT_GT(always.size(), 30u);
    // Collected first and reported at the end, so one run names every overlap found. Two
    // always-shown elements that overlap appear once without a prefix and once more for each of
    // the 18 groups.
    std::set<std::string> overlaps;
    auto check = [&](const std::vector<std::pair<int32_t, ElementBoxes::Box>>& shown, const std::string& where) {
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (ElementBoxes::Overlap(shown[i].second, shown[j].second))
                    overlaps.insert(where + std::to_string(shown[i].first) + " lies over " + std::to_string(shown[j].first));
    };
    check(always, "");
    for (const WidgetDefinition* g : groups) {
        // Starts from a fresh copy for each group, so members of the previous group do not stay in
        // the comparison.
        std::vector<std::pair<int32_t, ElementBoxes::Box>> shown = always;
        const auto* ids = static_cast<const int32_t*>(g->widget);
        for (int32_t k = 0; k < g->x; ++k)
            for (int32_t i = 0; i < count; ++i)
                if (ElementBoxes::Box b{}; defs[i].id == ids[k] && boxOf(i, &b))
                    shown.emplace_back(defs[i].id, b);
        check(shown, "group " + std::to_string(g->id) + ": ");
    }
    for (const std::string& o : overlaps)
        ADD_FAILURE() << o;
}

TEST(CastrelLayout, EveryElementLiesInsideAWellOfTheConsole)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Castrel.so", &error)) << error;
    WidgetDefinition* defs = nullptr;
    const int32_t count = station.getElements ? station.getElements(&defs) : 0;
    ASSERT_EQ(count, 131);
    const ElementBoxes boxes(VELMORA_BINARY_DIR "/sample/graphics/fru_plain.dim",
                             VELMORA_SOURCE_DIR "/content/interface/SSX9/castrel/manifest.txt");
    ASSERT_TRUE(boxes.Loaded()) << "the sample install's font and the art's manifest";
    const std::vector<ElementBoxes::Box> wells =
        ManifestWells(VELMORA_SOURCE_DIR "/content/interface/SSX9/castrel/manifest.txt", "FC_LAUNCH_rev3a.bmp");
    ASSERT_EQ(wells.size(), 7u);
    int32_t inWells = 0;
    for (int32_t i = 0; i < count; ++i) {
        ElementBoxes::Box b{};
        if (!boxes.Measure(defs[i], defs[i].text ? defs[i].text : "", &b))
            continue;
        EXPECT_TRUE(InsideAWell(b, wells)) << "element " << defs[i].id << " at " << b.left << "," << b.top << "-" << b.right
                                           << "," << b.bottom << " is not inside a well";
        // Counts measured elements, including one that just failed the well check, because
        // EXPECT_TRUE does not leave the loop.
        ++inWells;
    }
    EXPECT_GT(inWells, 60);
}

} // namespace
