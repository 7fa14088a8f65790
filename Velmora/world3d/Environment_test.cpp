/*
 * Runs the environment at chosen times, latitudes, days and camera heights, and compares its sun
 * direction, colours and flags with values worked out from the colour tables. The storm and
 * lighting tests make a series of updates on one object, because the storm's timer and the time of
 * the last lighting change carry over from call to call. Their steps therefore depend on their
 * order.
 */
#include "Velmora/world3d/Environment.h"

#include <gtest/gtest.h>

namespace {

void ExpectColour(const float* got, float r, float g, float b, const char* what)
{
    EXPECT_NEAR(got[0], r, 1e-5) << what;
    EXPECT_NEAR(got[1], g, 1e-5) << what;
    EXPECT_NEAR(got[2], b, 1e-5) << what;
}

TEST(Environment, NoonAndMidnightAtTheEquatorGiveTheDayAndNightRows)
{
    Environment noon, midnight;
    // Latitude 0 and day 91 cancel the tilt and season terms, which leaves the sun straight up at
    // noon and straight down at midnight. There the horizon's share is 0 and the table rows come
    // out unmixed.
    noon.Update(43200, 0, 0, 91, 10);
    midnight.Update(0, 0, 0, 91, 10);
    EXPECT_NEAR(noon.sunDirection[1], 1.0, 1e-6);
    EXPECT_NEAR(midnight.sunDirection[1], -1.0, 1e-6);
    EXPECT_NEAR(noon.lightDirection[1], -1.0, 1e-6);
    // Ambient is worked from the day sun: 0.4 * 0.9 + 0.3 = 0.66 and 0.4 * 0.675 + 0.3 = 0.57.
    struct Row {
        const float* got;
        float r, g, b;
        const char* what;
    } rows[] = {
        {noon.sun, 0.9f, 0.9f, 0.675f, "day sun"},      {noon.fog, 0.32f, 0.35f, 0.6f, "day fog"},
        {noon.skyA, 0, 0, 1, "day sky A"},              {noon.skyB, 0.7f, 0.7f, 1, "day sky B"},
        {noon.skyC, 1, 1, 1, "day sky C"},              {midnight.sun, 0.1f, 0.1f, 0.15f, "night sun"},
        {midnight.fog, 0, 0, 0, "night fog"},           {midnight.skyC, 0.2f, 0.2f, 0.2f, "night sky C"},
        {noon.ambient, 0.66f, 0.66f, 0.57f, "day ambient"},
    };
    for (const Row& r : rows)
        ExpectColour(r.got, r.r, r.g, r.b, r.what);
    EXPECT_EQ(noon.sunlit, 1);
    EXPECT_EQ(midnight.sunlit, 0);
    // Twilight ends when the sun's height falls to -0.6, and here it is -1.
    EXPECT_EQ(midnight.twilight, 0);
}

TEST(Environment, LateDaysOfTheYearMirrorTheEarlyOnes)
{
    for (double t : {30000.0, 43200.0, 60000.0}) {
        Environment a, b;
        a.Update(t, 0, 57, 300, 0);
        // 365 - 300 = 65, so both days give the same season term.
        b.Update(t, 0, 57, 65, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(a.sunDirection[i], b.sunDirection[i]) << t;
        ExpectColour(a.sun, b.sun[0], b.sun[1], b.sun[2], "sun");
    }
}

TEST(Environment, AStormCyclesOvercastAndStormEveryHalfHour)
{
    Environment e;
    e.StartStormCycle();
    // The timer starts at 1794 of 1800, so 5 s change nothing and the sixth brings the storm.
    // After that each state lasts 1799 s and switches on the next.
    struct Step {
        double seconds;
        int weather;
        bool storm;
    } steps[] = {{5, 2, false}, {1, 3, true}, {1799, 3, true}, {1, 2, false}, {1799, 2, false}, {1, 3, true}};
    double t = 0;
    for (const Step& s : steps) {
        // In small steps, as the scene updates.
        for (double done = 0; done < s.seconds - 1e-9; done += 1) {
            t += 1;
            e.Update(t, 1, 0, 91, 10);
        }
        EXPECT_EQ(e.weather, s.weather) << t;
        EXPECT_EQ(e.storm, s.storm) << t;
    }
    e.StopStormCycle();
    // One more update shows that the stopped cycle no longer writes the weather.
    e.Update(t + 1, 1, 0, 91, 10);
    EXPECT_EQ(e.weather, 1);
    EXPECT_FALSE(e.storm);
}

TEST(Environment, LightingChangesOnceEveryFifteenMinutesOfTheDay)
{
    Environment e;
    e.Update(36000, 0, 57, 180, 10);
    EXPECT_EQ(e.lightingChanged, 1); // the first update always rebuilds
    e.lightingChanged = 0;
    e.Update(36000 + 899, 0, 57, 180, 10);
    EXPECT_EQ(e.lightingChanged, 0);
    // The update at 899 s did not move the time of the last change, so this one is measured from
    // 36000 and reaches the threshold of 900 exactly.
    e.Update(36000 + 900, 0, 57, 180, 10);
    EXPECT_EQ(e.lightingChanged, 1);
    e.lightingChanged = 0;
    e.Update(36000 + 900, 0, 58, 180, 10);
    EXPECT_EQ(e.lightingChanged, 1); // a new latitude
    e.lightingChanged = 0;
    // Time and latitude stay the same here, so only the step from clear to overcast can raise the
    // flag.
    e.weather = 2;
    e.Update(36000 + 900, 0, 58, 180, 10);
    EXPECT_EQ(e.lightingChanged, 1); // the weather left clear
}

TEST(Environment, UnderWaterIsNotSunlitAndTakesTheWaterFog)
{
    Environment below, above;
    // The two differ only in being 1 below or above the surface, so every difference comes from
    // the water.
    below.Update(43200, 0, 0, 91, -1);
    above.Update(43200, 0, 0, 91, 1);
    EXPECT_EQ(below.sunlit, 0);
    EXPECT_EQ(above.sunlit, 1);
    // All three channels come from the day fog's blue of 0.6.
    ExpectColour(below.fog, 0.6f * 0.0627451f, 0.6f * 0.32156864f, 0.6f * 0.3882353f, "water fog");
    ExpectColour(above.fog, 0.32f, 0.35f, 0.6f, "air fog");
    ExpectColour(below.sun, 0.9f * 0.6f, 0.9f * 0.8f, 0.675f * 0.8f, "sun under water");
}

} // namespace
