// What the sound manager reads of a running mission: the own ship and its records, the mirror's
// entities, the game clock, the station folder and texts, and the crew log the reports go to.
// Between missions it answers as the front end's world.
#pragma once
#include "Velmora/shell/ShellSound.h"
#include "platform/Rand15.h"

class EntityMirror;

class MissionSoundWorld : public ShellSoundWorld {
public:
    int32_t ClassType() const override;
    bool OwnShipMarked() const override;
    std::string StationFolder() const override;
    std::string ReportText(int32_t textId) const override;
    // The line goes to the crew log and to the debug output.
    void PostCrewReport(int32_t speaker, const std::string& text) override;
    int32_t Random() override { return m_random.Next(); }
    std::array<double, 3> ListenerPosition() const override;
    double GameTime() const override;
    int32_t OwnShipSpeed() const override;
    uint16_t OwnShipMaxSpeed() const override;
    int32_t OwnShipEntity() const override;
    bool CountryAndClass(int32_t entity, int32_t& country, int32_t& classType) const override;
    // The camera of the 3D view the player looks through (the entity viewer, the chart's 3D
    // pane), the own ship while none shows.
    SoundCamera Camera() const override;
    bool ShowTruth() const override;
    int32_t OwnSide() const override;
    const void* OwnShipObject() const override;
    void ListEntities(std::vector<SoundEntity>& out) const override;
    bool FindObject(const void* object, SoundEntity& out) const override;

private:
    platform::Rand15 m_random;
};

// The mission's entity as the sound manager sees it, at game time t.
SoundEntity SoundEntityOf(EntityMirror& entity, bool ownShip, double t);

// The mission's sound on the one sound manager: at the start the crew's voices reach it from the
// stations' routers, the engine loop starts, the music list follows the played platform's
// country and class and the ambience of nearby entities is on; each frame the delayed effects,
// the ambience and the engine loop follow the game; at the end the mission's sounds stop.
void StartMissionSound();
void MissionSoundFrame();
void StopMissionSound();
