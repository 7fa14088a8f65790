// The settings the stations see: each crew button's "may I" and switch reach the game's own rule
// for that crew, not the do-nothing defaults of the station interface.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Velmora/command/StationGameObjects.h"
#include "Velmora/shell/ConfigFile.h"

namespace {

// Answers "may" only for the crew it is told, and notes every switch it is asked for.
class CrewRuleConfig final : public GameConfig {
public:
    std::string allowed, switched;
    bool CanSetRadarCrewOn() override { return allowed == "radar"; }
    bool CanSetSonarCrewOn() override { return allowed == "sonar"; }
    bool CanSetVantrelCrewOn() override { return allowed == "vantrel"; }
    bool CanSetFireControlCrewOn() override { return allowed == "fire"; }
    void SetRadarCrewOn(bool on) override { switched += on ? "radar+" : "radar-"; }
    void SetSonarCrewOn(bool on) override { switched += on ? "sonar+" : "sonar-"; }
    void SetVantrelCrewOn(bool on) override { switched += on ? "vantrel+" : "vantrel-"; }
    void SetFireControlCrewOn(bool on) override { switched += on ? "fire+" : "fire-"; }
};

TEST(StationSettingsView, EachCrewButtonReachesItsOwnRule)
{
    struct Case {
        const char* crew;
        std::function<bool(const GameSettingsInterface&)> may;
        std::function<void(GameSettingsInterface&, bool)> set;
    } cases[] = {
        {"radar", [](const GameSettingsInterface& s) { return s.CanSetRadarCrewOn(); }, [](GameSettingsInterface& s, bool on) { s.SetRadarCrewOn(on); }},
        {"sonar", [](const GameSettingsInterface& s) { return s.CanSetSonarCrewOn(); }, [](GameSettingsInterface& s, bool on) { s.SetSonarCrewOn(on); }},
        {"vantrel", [](const GameSettingsInterface& s) { return s.CanSetVantrelCrewOn(); }, [](GameSettingsInterface& s, bool on) { s.SetVantrelCrewOn(on); }},
        {"fire", [](const GameSettingsInterface& s) { return s.CanSetFireControlCrewOn(); }, [](GameSettingsInterface& s, bool on) { s.SetFireControlCrewOn(on); }},
    };
    for (const Case& c : cases) {
        CrewRuleConfig config;
        SettingsView view(config);
        EXPECT_FALSE(c.may(view)) << c.crew << ": no crew allowed yet";
        config.allowed = c.crew;
        EXPECT_TRUE(c.may(view)) << c.crew;
        c.set(view, false);
        c.set(view, true);
        EXPECT_EQ(config.switched, std::string(c.crew) + "-" + c.crew + "+");
    }
}

} // namespace
