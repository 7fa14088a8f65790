// The spoken commands' actions that reach the stations' registered orders (decoys, tubes) and the
// container's gates, against a recording target.
#include "Velmora/command/SpeechCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs spoken rules against a target that writes down each command as a SpeechCall instead of
// carrying it out, and compares the whole log with what is expected. The registered orders' label
// and execute functions write to the same log, so the order of asking and launching is checked as
// well. The log and the label's answer are globals shared by all the tests, so each test clears
// the log before it counts, and those that change the answer put it back.
struct SpeechCall {
    std::string what;
    // Words a call does not use stay 0, so a short entry such as a task bar command still compares
    // equal in all four fields.
    int32_t a = 0, b = 0, c = 0;
    bool operator==(const SpeechCall&) const = default;
};
std::vector<SpeechCall> g_speechCalls;
// What the label function answers: a text lets the order run, an empty one or null holds it back.
const char* g_labelAnswer = "Tube 2";

// A plain function, since OrderRegistration takes pointers without state; this is why the log is
// global. The third argument, the record's value, is not logged.
const char* SpeechTestLabel(int32_t code, int32_t key, int32_t, intptr_t argument)
{
    g_speechCalls.push_back({"label", code, key, static_cast<int32_t>(argument)});
    return g_labelAnswer;
}

void SpeechTestExecute(int32_t code, int32_t key, int32_t, intptr_t argument)
{
    g_speechCalls.push_back({"execute", code, key, static_cast<int32_t>(argument)});
}

class RecordingSpeechTarget final : public SpeechTarget {
public:
    bool container = true, busy = false, menusClose = true;
    // -1 is no mode that RunSpeechRule passes (it passes 0 or 1), so finding it again proves that
    // the menus were not touched.
    int32_t lastMenuMode = -1;
    std::vector<OrderRegistration> records;
    bool HasContainer() override { return container; }
    bool Busy() override { return busy; }
    bool CloseMenus(int32_t mode) override
    {
        lastMenuMode = mode;
        return menusClose;
    }
    void SendToStation(int32_t station, int32_t command, int32_t value) override { g_speechCalls.push_back({"station", station, command, value}); }
    void TaskBarCommand(int32_t command) override { g_speechCalls.push_back({"taskbar", command}); }
    void NavScreenCommand(int32_t command, bool forContact) override { g_speechCalls.push_back({"nav", command, forContact ? 1 : 0}); }
    int32_t MaxSpeedKnots() override { return 35; }
    bool MetricUnits() override { return false; }
    // Null for an empty list, as SpeechTarget asks; the handlers then stop before any search.
    const std::vector<OrderRegistration>* Records() override { return records.empty() ? nullptr : &records; }
};

platform::SpeechParse SpokenRule(int32_t rule, std::vector<int32_t> properties) { return {rule, std::move(properties)}; }

} // namespace

TEST(SpeechCommandsTest, DecoysLaunchFromTheFirstLauncherOfTheirKind)
{
    g_labelAnswer = "Noisemaker deep";
    RecordingSpeechTarget t;
    // Key order: launchers 8550 (even) and 8551 (odd) with store 1412, 8552 and 8553 with another.
    for (int32_t key : {8550, 8551, 8552, 8553})
        t.records.push_back({8107, key, &SpeechTestLabel, &SpeechTestExecute, key < 8552 ? 1412 : 77});
    // A tube order among the launchers, which the decoy search has to pass over by its code.
    t.records.push_back({8108, 1, &SpeechTestLabel, &SpeechTestExecute, 0});
    struct Case {
        int32_t rule, side, key;
    };
    for (const Case& c : {Case{230, 59, 8550}, Case{230, 60, 8551}, Case{231, 59, 8552}, Case{231, 60, 8553}}) {
        g_speechCalls.clear();
        RunSpeechRule(SpokenRule(c.rule, {c.side}), t);
        // Exactly one label and one execution, with the same key: the other three launchers are
        // not even asked.
        EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"label", 8107, c.key, 0}, {"execute", 8107, c.key, 0}}))
            << c.rule << " " << c.side;
    }
    // A launcher with nothing of that kind to launch answers no text and launches nothing.
    for (const char* answer : {"", static_cast<const char*>(nullptr)}) {
        g_labelAnswer = answer;
        g_speechCalls.clear();
        RunSpeechRule(SpokenRule(230, {59}), t);
        // The label was asked and nothing executed.
        EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"label", 8107, 8550, 0}}));
    }
    g_labelAnswer = "Tube 2";
}

TEST(SpeechCommandsTest, TubeLaunchesAreConfirmedOnlyWhenTheOrderAnswers)
{
    RecordingSpeechTarget t;
    t.records.push_back({8107, 8550, &SpeechTestLabel, &SpeechTestExecute, 1412});
    // The key 9 has nothing to do with the tube; the spoken number travels in the argument alone.
    t.records.push_back({8108, 9, &SpeechTestLabel, &SpeechTestExecute, 0});
    g_labelAnswer = "Tube 2";
    g_speechCalls.clear();
    // Property 44 is the number two, so the argument is 2 + 0x20000.
    RunSpeechRule(SpokenRule(232, {44}), t); // launch tube two
    EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"label", 8108, 9, 0x20002}, {"execute", 8108, 9, 0x20002}}));
    g_speechCalls.clear();
    // Ten is over the limit of 8 that binds rule 232, yet allowed for rule 233: 10 + 0x10000 =
    // 0x1000A.
    RunSpeechRule(SpokenRule(233, {52}), t); // launch external tube ten
    EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"label", 8108, 9, 0x1000A}, {"execute", 8108, 9, 0x1000A}}));
    for (const char* answer : {"", static_cast<const char*>(nullptr)}) {
        g_labelAnswer = answer;
        g_speechCalls.clear();
        RunSpeechRule(SpokenRule(232, {43}), t);
        EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"label", 8108, 9, 0x20001}}));
    }
    g_labelAnswer = "Tube 2";
    // Internal tubes are 1 to 8; tube 0 is no tube.
    for (const auto& p : {SpokenRule(232, {51}), SpokenRule(232, {42}), SpokenRule(233, {42})}) {
        // Property 51 is nine and 42 is zero. The log stays empty even of the label, since the
        // number is checked before the records are searched.
        g_speechCalls.clear();
        RunSpeechRule(p, t);
        EXPECT_TRUE(g_speechCalls.empty());
    }
}

TEST(SpeechCommandsTest, TheContainerGatesEveryRule)
{
    RecordingSpeechTarget t;
    g_speechCalls.clear();
    t.container = false;
    // Both paths are tried, the screen change and an ordinary order, as the container check stands
    // before they part.
    RunSpeechRule(SpokenRule(229, {32}), t);
    RunSpeechRule(SpokenRule(212, {}), t);
    EXPECT_TRUE(g_speechCalls.empty());
    t.container = true;
    // Contact commands close the chart's menus too.
    RunSpeechRule(SpokenRule(227, {}), t);
    EXPECT_EQ(t.lastMenuMode, 1);
    RunSpeechRule(SpokenRule(212, {}), t);
    EXPECT_EQ(t.lastMenuMode, 0);
    // The log was not cleared since the start, so this also shows that the two calls without a
    // container left nothing.
    EXPECT_EQ(g_speechCalls, (std::vector<SpeechCall>{{"nav", 8023, 1}, {"station", 9140, 13739, 0}}));
    // A screen change leaves the menus alone.
    t.lastMenuMode = -1;
    RunSpeechRule(SpokenRule(229, {41}), t);
    EXPECT_EQ(t.lastMenuMode, -1);
    // Properties that fit no row do nothing.
    g_speechCalls.clear();
    // In turn: a bell past 6, no angle, a screen past 41, no decoy side, and an unknown rule. The
    // gates are open here, so it is the rows that refuse them.
    for (const auto& p : {SpokenRule(210, {9}), SpokenRule(213, {}), SpokenRule(229, {50}), SpokenRule(230, {}), SpokenRule(999, {1})})
        RunSpeechRule(p, t);
    EXPECT_TRUE(g_speechCalls.empty());
}
