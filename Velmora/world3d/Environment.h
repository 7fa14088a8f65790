// The weather and light of the 3D world: each update derives the sun, its colours, the fog and
// sky colours and the lighting flags from the time of day, latitude, day of year, weather and the
// camera's height, and runs the storm cycle of a stormy mission.
#pragma once
#include <cstdint>

class Environment {
public:
    Environment();
    void StartStormCycle();
    void StopStormCycle();
    void Update(double timeOfDay, double step, double latitude, double dayOfYear, double cameraZ);

    float ambient[4], sun[4], fog[4];
    float skyA[4], skyB[4], skyC[4];
    float sunDirection[3] = {0, 1, 0}; // y up
    float lightDirection[3] = {0, -1, 0};
    int32_t lowSun = 0, sunlit = 0, twilight = 0;
    int32_t lightingChanged = 0;
    double cloudHeight = 2800;
    int32_t weather = 1; // 1 clear, 2 overcast, 3 storm
    int32_t seaState = 5;
    int32_t bottomType = 3;
    bool storm = false;
    double changeThreshold = 900;
    double lastChangeTime = -999999;
    double lastChangeLatitude = -100;
    int32_t lastChangeClear = -1;
    int32_t stormCycleOn = 0;
    double stormPeriod = 0;
    double stormTimer = 0;
    int32_t stormState = 2;
};
