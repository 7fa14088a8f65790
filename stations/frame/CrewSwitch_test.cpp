// The crew switch: what it shows of each crew's setting, and a press where the rules allow it
// and where they fix the setting.
#include <gtest/gtest.h>

#include "stations/frame/CrewSwitch.h"

namespace {

// Each crew's setting and whether the player may change it, kept apart so that a switch that
// reads or sets the wrong crew shows.
struct Crews final : GameSettingsInterface {
    // All crews start off and changeable, so a test alters only what it looks at.
    bool sonar = false, radar = false, analysis = false;
    bool canSonar = true, canRadar = true, canAnalysis = true;
    bool RadarCrewOn() const override { return radar; }
    bool SonarCrewOn() const override { return sonar; }
    bool VantrelCrewOn() const override { return analysis; }
    bool FireControlCrewOn() const override { return false; }
    int32_t RadarCrewParam() const override { return 0; }
    int32_t SonarCrewParam() const override { return 0; }
    int32_t VantrelCrewParam() const override { return 0; }
    int32_t FireControlCrewParam() const override { return 0; }
    bool ShowTruth() const override { return false; }
    bool QuickLaunch() const override { return false; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
    bool CanSetVantrelCrewOn() const override { return canAnalysis; }
    void SetVantrelCrewOn(bool on) override { analysis = on; }
    bool CanSetRadarCrewOn() const override { return canRadar; }
    void SetRadarCrewOn(bool on) override { radar = on; }
    bool CanSetSonarCrewOn() const override { return canSonar; }
    void SetSonarCrewOn(bool on) override { sonar = on; }
    // Returns a reference, so the tests both read and write a crew's flag through it. Any crew
    // other than sonar or radar falls to the analysis flag.
    bool& Setting(StationCrew crew) { return crew == StationCrew::Sonar ? sonar : crew == StationCrew::Radar ? radar : analysis; }
    bool& Allowed(StationCrew crew)
    {
        return crew == StationCrew::Sonar ? canSonar : crew == StationCrew::Radar ? canRadar : canAnalysis;
    }
};

const StationCrew kCrews[] = {StationCrew::Sonar, StationCrew::Radar, StationCrew::MotionAnalysis};

TEST(CrewSwitch, ShowsItsOwnCrewsSettingAndWhetherItMayBePressed)
{
    for (StationCrew crew : kCrews) {
        // A scoped enum does not convert by itself, so its number is taken for the failure
        // messages: 0 sonar, 1 radar, 2 motion analysis.
        const int which = static_cast<int>(crew);
        Crews c;
        // Only this crew is on, so a switch that read another crew's setting would show 0.
        c.Setting(crew) = true;
        CrewSwitchRecords shown = CrewSwitchShown(&c, crew, 12508);
        EXPECT_EQ(shown.frame.code, DLLACTION_WIDGETSETTING);
        EXPECT_EQ(shown.frame.target, 12508);
        EXPECT_EQ(shown.frame.operation, 2);
        EXPECT_EQ(shown.frame.value, 1) << which;
        EXPECT_EQ(shown.enable.code, DLLACTION_ENABLE);
        EXPECT_EQ(shown.enable.target, 12508);
        EXPECT_EQ(shown.enable.value, 1) << which;
        // Another crew on, this one off and fixed by the rules.
        Crews other;
        // The reverse of the first half: for the radar, sonar and analysis are on and radar is
        // off, so a misread setting would show 1.
        for (StationCrew o : kCrews)
            other.Setting(o) = o != crew;
        // The other two crews stay changeable, so taking the permission from the wrong one would
        // leave the switch enabled.
        other.Allowed(crew) = false;
        shown = CrewSwitchShown(&other, crew, 12508);
        EXPECT_EQ(shown.frame.value, 0) << which;
        EXPECT_EQ(shown.enable.value, 0) << which;
    }
    // Without settings both CrewOn and CanSetCrew answer false before they look at the crew, so
    // one crew stands for all.
    const CrewSwitchRecords none = CrewSwitchShown(nullptr, StationCrew::Sonar, 11610);
    EXPECT_EQ(none.frame.value, 0) << "no settings: the crew is off";
    EXPECT_EQ(none.enable.value, 0);
}

TEST(CrewSwitch, APressSetsOnlyItsCrewAndOnlyWhereTheRulesAllow)
{
    for (StationCrew crew : kCrews) {
        const int which = static_cast<int>(crew);
        Crews c;
        PressCrewSwitch(&c, crew, true);
        // Exactly one flag may be on now. All three began off, so a press that reached a second
        // crew would show here.
        for (StationCrew o : kCrews)
            EXPECT_EQ(c.Setting(o), o == crew) << which;
        PressCrewSwitch(&c, crew, false);
        EXPECT_FALSE(c.Setting(crew)) << which;
        // The press before left the crew off, so a refused press must leave it off; one that got
        // through would turn it on.
        c.Allowed(crew) = false;
        PressCrewSwitch(&c, crew, true);
        EXPECT_FALSE(c.Setting(crew)) << "the rules fix it: " << which;
        // CanSetCrew answers false for null, and the press returns before it uses the pointer.
        PressCrewSwitch(nullptr, crew, true); // no settings: nothing to set, and no crash
    }
}

} // namespace
