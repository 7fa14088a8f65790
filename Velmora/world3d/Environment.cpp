// Sun, colours, flags and the storm cycle.
#include "Velmora/world3d/Environment.h"

#include <cmath>
#include <initializer_list>

namespace {

struct ColourRow {
    float horizon[3], day[3], night[3];
};
// Row 0 clear, row 1 overcast or storm.
const ColourRow kSun[2] = {{{0.8f, 0.6f, 0.6f}, {0.9f, 0.9f, 0.675f}, {0.1f, 0.1f, 0.15f}},
                           {{0.5f, 0.4f, 0.4f}, {0.6f, 0.6f, 0.5f}, {0.05f, 0.05f, 0.08f}}};
const ColourRow kFog[2] = {{{0.25f, 0.15f, 0.15f}, {0.32f, 0.35f, 0.6f}, {0, 0, 0}}, {{0.15f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}, {0, 0, 0}}};
const ColourRow kSkyA[2] = {{{0.1f, 0, 0.6f}, {0, 0, 1}, {0, 0, 0}}, {{0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f}, {0, 0, 0}}};
const ColourRow kSkyB[2] = {{{0.3f, 0.2f, 0.2f}, {0.7f, 0.7f, 1}, {0, 0, 0}}, {{0, 0, 0}, {0.2f, 0.2f, 0.2f}, {0, 0, 0}}};
const ColourRow kSkyC[2] = {{{0.7f, 0.6f, 0.6f}, {1, 1, 1}, {0.2f, 0.2f, 0.2f}}, {{0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}}};

// Mixes the horizon colour with the day or night one by the sun's height, from -1 to 1. The
// horizon's share k is 1 at height 0 from both sides, so nothing jumps at sunrise. At height 0.5,
// k is 0.25, and the clear sun's red is 0.25 * 0.8 + 0.75 * 0.9 = 0.875.
void Blend(float out[4], const ColourRow& row, double height)
{
    const bool day = height >= 0;
    const double k = day ? (1 - height) * (1 - height) : (1 + height) * (1 + height);
    const float* other = day ? row.day : row.night;
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(k * row.horizon[c] + (1 - k) * other[c]);
    out[3] = 1.0f;
}

void Fill(float c[4])
{
    for (int i = 0; i < 4; ++i)
        c[i] = 1.0f;
}

} // namespace

// All colours are white until the first Update.
Environment::Environment()
{
    for (float* c : {ambient, sun, fog, skyA, skyB, skyC})
        Fill(c);
}

void Environment::StartStormCycle()
{
    stormCycleOn = 1;
    stormState = 2;
    weather = 2;
    stormPeriod = 1800;
    // The first switch to the storm comes 6 s of game time later.
    stormTimer = 1794;
}

void Environment::StopStormCycle()
{
    weather = 1;
    stormCycleOn = 0;
    storm = false;
}

void Environment::Update(double timeOfDay, double step, double latitude, double day, double cameraZ)
{
    // Times past midnight wrap into the day: 90000 becomes 3600.
    const double t = std::fmod(timeOfDay, 86400.0);
    if (stormCycleOn) {
        stormTimer += step;
        if (stormTimer >= stormPeriod) {
            stormTimer = 0;
            stormState = stormState == 3 ? 2 : 3;
            storm = stormState == 3;
        }
        // While the cycle runs it sets the weather on every update, so a value written from
        // outside does not last.
        weather = stormState;
    }
    const int clear = weather < 2 ? 1 : 0;
    const int row = clear ? 0 : 1;

    // Turns the time into an angle of -90 degrees at midnight, 0 at six in the morning and 90 at
    // noon.
    const double h = t * 7.272205217592592e-05 - 1.570796327;
    const double l = -latitude * 3.14159265358979323846 / 180;
    // Folds the year at its middle, so day 300 counts as day 65. The season's term (d - 91) / 455
    // then runs from -0.2 to 0.2.
    const double d = day <= 182 ? day : 365 - day;
    double v[3] = {std::cos(h), std::cos(l) * std::sin(h) + (d - 91) / 455 + 0.1 * std::sin(l) * std::cos(h), std::sin(h) * std::sin(l)};
    // The season's shift leaves the vector off unit length, and Blend needs a height within -1..1.
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (double& c : v)
            c /= length;
    for (int i = 0; i < 3; ++i) {
        sunDirection[i] = static_cast<float>(v[i]);
        lightDirection[i] = -sunDirection[i];
    }
    const double y = v[1];

    float sunColour[4];
    Blend(sunColour, kSun[row], y);
    Blend(fog, kFog[row], y);
    Blend(skyA, kSkyA[row], y);
    Blend(skyB, kSkyB[row], y);
    Blend(skyC, kSkyC[row], y);

    lowSun = y < 0.1 && cameraZ >= 0 && clear;
    // Under overcast or storm only a camera above the clouds is in the sun.
    sunlit = clear ? (y > -0.1 && cameraZ >= 0) : (y > -0.1 && cameraZ > cloudHeight);
    twilight = y > -0.6 && cameraZ >= 0;

    if (cameraZ < 0) {
        sunColour[0] *= 0.6f, sunColour[1] *= 0.8f, sunColour[2] *= 0.8f;
        // The blue is saved first because all three channels are made from it and the last one
        // overwrites it.
        const float blue = fog[2];
        fog[0] = blue * 0.0627451f, fog[1] = blue * 0.32156864f, fog[2] = blue * 0.3882353f;
    }

    // The time difference is absolute, so the wrap at midnight counts as a change too. The flag is
    // only ever set here; whoever uses it has to clear it.
    if (std::fabs(lastChangeTime - t) >= changeThreshold || latitude != lastChangeLatitude || clear != lastChangeClear) {
        lightingChanged = 1;
        lastChangeTime = t;
        lastChangeLatitude = latitude;
        lastChangeClear = clear;
    }
    for (int c = 0; c < 4; ++c)
        sun[c] = sunColour[c];
    // Comes after the water's tint, so the ambient light darkens with the sun: a red of 0.9 gives
    // 0.4 * 0.9 + 0.3 = 0.66.
    for (int c = 0; c < 3; ++c)
        ambient[c] = 0.4f * sun[c] + 0.3f;
}
