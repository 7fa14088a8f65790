// enginerun plays as the game does: unless a scenario says otherwise, the engine gets the settings
// the game sends from the defaults of its configuration file.
#include "tools/enginerun/GameSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Velmora/shell/ConfigFile.h"

namespace {

// Compares the engine settings enginerun starts with against the defaults in the game's
// configuration key table. DefaultOf turns a key's default text into a number, with Yes as 1, No
// as 0 and other text read by atoi. The first test runs that over a table pairing configuration
// names with fields of GameDefaultSettings, and the second checks that SetEngineSetting changes
// the named fields and leaves firingAltExcess as it was.
int32_t DefaultOf(const char* key)
{
    const ConfigKey* row = FindConfigKey(key, g_configKeys);
    if (!row || !row->defaultValue)
        return 0;
    if (std::strcmp(row->defaultValue, "Yes") == 0)
        return 1;
    if (std::strcmp(row->defaultValue, "No") == 0)
        return 0;
    return std::atoi(row->defaultValue);
}

} // namespace

TEST(EnginerunSettings, EverySettingDefaultsToTheGamesValue)
{
    const EngineSettings e = GameDefaultSettings();
    struct Case {
        const char* key; // the configuration file's
        int32_t value;   // what enginerun hands over
    } const cases[] = {
        {"QuickAircraftLaunch", e.quickAircraftLaunch},
        {"ReplenishStations", e.replenishStations},
        {"SpeedOrdersPersist", e.speedOrdersPersist},
        {"AirFuelHeavy", e.airFuelHeavy},
        {"SurfAutoEngageAir", e.surfAutoEngageAir},
        {"AirAutoEngageAir", e.airAutoEngageAir},
        {"SurfAutoIDAir", e.surfAutoIDAir},
        {"EngageDoctrine", e.engageDoctrine},
        {"AllowAAMTargeting", e.allowAAMTargeting},
        {"SalvoWarheadMethod", e.salvoWarheadMethod},
        {"GuidedWeaponSensorDB", e.guidedWeaponSensorDB},
        {"SalvoLimit", e.salvoLimit},
        {"FiringAltExcess", e.firingAltExcess},
        {"MinAirAttackRng", e.minAirAttackRng},
        {"MinHeloAttackRng", e.minHeloAttackRng},
        {"RefuelFlowRate", e.refuelFlowRate},
        {"SalvoMissilesPerPointIncrement", e.salvoMissilesPerPointIncrement},
        {"SalvoPointIncrement", e.salvoPointIncrement},
    };
    for (const Case& c : cases) {
        // DefaultOf gives 0 for a key it cannot find, which would agree with a setting that is 0.
        // The lookup is therefore asserted first, so that a misspelt or renamed key stops the test
        // here.
        ASSERT_NE(FindConfigKey(c.key, g_configKeys), nullptr) << c.key;
        EXPECT_EQ(c.value, DefaultOf(c.key)) << c.key;
    }
    // The loop only shows that both sides agree. This pins the number itself, so changing the
    // default in both places still fails.
    EXPECT_EQ(e.salvoLimit, 8) << "a scenario without a salvo limit fires";
    EXPECT_EQ(e.debugOutput, 0);
}

TEST(EnginerunSettings, AScenarioSettingReplacesTheDefault)
{
    EngineSettings e = GameDefaultSettings();
    SetEngineSetting(e, "salvoLimit", 2);
    SetEngineSetting(e, "refuelFlowRate", 40);
    SetEngineSetting(e, "airFuelHeavy", 1);
    EXPECT_EQ(e.salvoLimit, 2);
    EXPECT_EQ(e.refuelFlowRate, 40);
    EXPECT_EQ(e.airFuelHeavy, 1);
    EXPECT_EQ(e.firingAltExcess, 250) << "the others keep the game's";
}
