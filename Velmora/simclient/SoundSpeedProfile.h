// The game's ocean: the mission's environment values, the layer, the bottom under the own ship,
// the ambient noise and a 24-point sound speed profile. The engine reads it through the engine
// header's interface, the stations through the view's fields; one object for the program's run.
#pragma once
#include <cstdint>
#include <functional>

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

    void Generate(int32_t type);
    void Reset();
    int32_t StartStormCycle();
    bool ToggleStorm() override;
    // The 712-byte block: the fields from ProfileType on in their layout, the frame stamp and the
    // id counter. Loading does not touch the game's id counter, which its own block restores.
    bool Save(SaveStreamInterface& stream, uint32_t frameStamp, int32_t idCounter) const;
    bool Load(SaveStreamInterface& stream);

    int32_t PropagationType() const override { return ProfileType; }
    uint8_t SeaState() const override { return static_cast<uint8_t>(SoundSpeedProfileView::SeaState); }
    uint8_t EnvironmentByte() const override { return static_cast<uint8_t>(Weather); }
    double SonicLayerDepth() const override { return LayerDepth; }
    int32_t LossFactor() const override { return BottomType; }
    double AmbientNoise() const override { return SoundSpeedProfileView::AmbientNoise; }

    World world;
};

// The program's one profile (made at start, never destroyed).
SoundSpeedProfile& GetSoundSpeedProfile();
