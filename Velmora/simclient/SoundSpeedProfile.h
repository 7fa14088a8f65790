// The game's ocean: the mission's environment values, the layer, the bottom under the own ship,
// the ambient noise and a 24-point sound speed profile. The engine reads it through the engine
// header's interface, the stations through the view's fields; one object for the program's run.
// The engine reads on its own thread: it sees a copy of its fields that the window thread
// publishes under a lock after each change, and its storm toggles reach the view at the next
// frame.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include "simshared/EngineServices.h"
#include "stations/GameObjects.h"

class SoundSpeedProfile final : public SoundSpeedProfileInterface, public SoundSpeedProfileView {
public:
    static constexpr uint32_t kSaveBytes = 712;

    // What Generate reads of the mission: the own ship's position and the terrain, and the game's
    // random values in [0, x).
    struct World {
        std::function<bool(double& x, double& y)> ownPosition;
        SolutionManagerInterface* terrain = nullptr;
        std::function<double(double x)> random;
    };

    SoundSpeedProfile() { Reset(); }
    SoundSpeedProfile(const SoundSpeedProfile& other);
    SoundSpeedProfile& operator=(const SoundSpeedProfile& other);

    void Generate(int32_t type);
    void Reset();
    int32_t StartStormCycle();
    // The engine's storm event (its thread): toggles the engine's copy; the view follows at
    // TakeEngineChanges.
    bool ToggleStorm() override;
    // Window thread: after writing the view's fields directly (the mission's values), hands the
    // engine the new copy; the view's storm fields win over a toggle not yet taken.
    void Publish();
    // Window thread, once a frame: the engine's storm toggles into the view.
    void TakeEngineChanges();
    // The 712-byte block: the fields from ProfileType on in their layout, the frame stamp and the
    // id counter. Loading does not touch the game's id counter, which its own block restores.
    bool Save(SaveStreamInterface& stream, uint32_t frameStamp, int32_t idCounter) const;
    bool Load(SaveStreamInterface& stream);

    // The engine's copy, safe from any thread.
    int32_t PropagationType() const override;
    uint8_t SeaState() const override;
    uint8_t EnvironmentByte() const override;
    double SonicLayerDepth() const override;
    int32_t LossFactor() const override;
    double AmbientNoise() const override;

    World world;

private:
    struct EngineCopy {
        int32_t profileType = 1, seaState = 3, weather = 1, bottomType = 2, stormState = 0;
        double layerDepth = 0, ambientNoise = 15;
        bool stormToggled = false; // by the engine, not yet in the view
    };
    EngineCopy Copy() const;
    // Under the lock: the engine's toggles into the view first when takeStorm, then the view
    // into the copy.
    void PublishLocked(bool takeStorm);

    mutable std::mutex m_engineLock;
    EngineCopy m_engine;
};

// The program's one profile (made at start, never destroyed).
SoundSpeedProfile& GetSoundSpeedProfile();
