// Game-owned objects that the engine (and the shared motion code) use, as abstract interfaces.
// The game implements them; the engine receives them in its start-up messages, calls them on its
// own thread and never frees them.
#pragma once
#include <cstdint>

// One of the game clock's two channels: the engine keeps its channel for its whole life and reads
// these after each AdvanceChannel.
struct ClockChannel {
    double totalTime = 0.0;  // seconds of game time
    double step = 0.0;       // seconds added by the last advance
    double timeOfDay = 0.0;  // seconds since midnight
    int32_t compression = 1; // whole-number factor between game time and real time
};

// One step of a stepped clock, as the game hands it to the engine.
struct EngineStep {
    double time = 0.0;     // the game time the step runs to
    bool runEvents = true; // false: only the queued messages (more of the same step follow)
};

// The game clock shared with the engine.
class TimeManagerInterface {
public:
    virtual ~TimeManagerInterface() = default;
    // Takes the next of the two channels, cleared, with the manager's time of day and compression.
    virtual ClockChannel* AddChannel() = 0;
    // Restarts the real-time reference at the current total time and time of day.
    virtual void Resync() = 0;
    // Advances game time by compression x elapsed real time (a step above 300 s counts as 300 s).
    // 0 after an advance; 1 while paused (step 0).
    virtual int32_t AdvanceChannel(ClockChannel* channel) = 0;
    // on adds one pause, off removes one; answers whether the clock is paused. While the engine
    // pause request is set and force is false, nothing changes.
    virtual bool Pause(bool on, bool force) = 0;

    // A stepped clock (headless runs) moves only by steps the game hands the engine, one per
    // frame; between steps the engine does nothing, so a run is the same on any machine.
    virtual bool Stepped() const { return false; }
    // Engine thread: waits for the next step; false once the waits are released.
    virtual bool WaitForStep(EngineStep* /*step*/) { return false; }
    // Engine thread: the step taken last is finished.
    virtual void StepDone() {}
    // Any thread: ends every wait for a step (the engine is stopping).
    virtual void ReleaseSteps() {}
};

// Terrain and depth queries (metres, x east, y north, negative elevation below sea level).
class SolutionManagerInterface {
public:
    virtual ~SolutionManagerInterface() = default;
    // False, with the outputs untouched, outside the loaded area. Every output may be null.
    virtual bool GetTerrainAt(double x, double y, int detail, double* elevation, double* iceThickness,
                              int32_t* terrainType, double* iceGridHeight) = 0;
    virtual bool GetTerrainAtDefault(double x, double y, double* elevation, int detail) = 0;
    // Ground or sea-floor height over the triangle of the cell holding the point; -1 when unknown.
    virtual double GetGroundHeight(double x, double y) = 0;
    virtual void GetGridBounds(double* maxX, double* maxY) = 0;
};

// The ocean environment with the sound speed profile.
class SoundSpeedProfileInterface {
public:
    virtual ~SoundSpeedProfileInterface() = default;
    virtual int32_t PropagationType() const = 0;   // default 1; 2 = deep water with convergence zones
    virtual uint8_t SeaState() const = 0;          // default 3
    virtual uint8_t EnvironmentByte() const = 0;   // default 1
    virtual double SonicLayerDepth() const = 0;    // metres, default 0, negative below the surface
    virtual int32_t LossFactor() const = 0;        // default 2
    virtual double AmbientNoise() const = 0;       // default 15.0
    // Toggles storm and calm; true when it went from storm to calm.
    virtual bool ToggleStorm() = 0;
};

// A feature point of the 3D world near a position (the engine reads x and y).
struct FeaturePoint {
    float x = 0, y = 0, third = 0;
};

// The shore-point source (indices 0-9) and the ice-point source (indices 0-19).
class FeaturePointSourceInterface {
public:
    virtual ~FeaturePointSourceInterface() = default;
    // Null when there is no such point.
    virtual const FeaturePoint* PointNear(float x, float y, float z, int index) = 0;
};

// The stream a save or restore runs through. Each call moves one whole item: 1 when it did, else 0.
class SaveStreamInterface {
public:
    virtual ~SaveStreamInterface() = default;
    virtual int32_t Read(void* buffer, uint32_t bytes) = 0;
    virtual int32_t Write(const void* buffer, uint32_t bytes) = 0;
};
