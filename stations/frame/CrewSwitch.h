// The crew switch of a crewed station: which crew it hands the station to, how it shows (its
// frame by the crew setting, pressable only where the game's rules let the player change it) and
// what a press does. The sonar stations, the radar and the motion-analysis station share it.
#pragma once
#include <cstdint>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"

enum class StationCrew { Sonar, Radar, MotionAnalysis };

inline bool CrewOn(const GameSettingsInterface* config, StationCrew crew)
{
    if (!config)
        return false;
    switch (crew) {
    case StationCrew::Sonar: return config->SonarCrewOn();
    case StationCrew::Radar: return config->RadarCrewOn();
    case StationCrew::MotionAnalysis: return config->VantrelCrewOn();
    }
    return false;
}

inline bool CanSetCrew(const GameSettingsInterface* config, StationCrew crew)
{
    if (!config)
        return false;
    switch (crew) {
    case StationCrew::Sonar: return config->CanSetSonarCrewOn();
    case StationCrew::Radar: return config->CanSetRadarCrewOn();
    case StationCrew::MotionAnalysis: return config->CanSetVantrelCrewOn();
    }
    return false;
}

// A press asking for the crew on or off; refused where the rules fix the setting.
inline void PressCrewSwitch(GameSettingsInterface* config, StationCrew crew, bool on)
{
    if (!CanSetCrew(config, crew))
        return;
    switch (crew) {
    case StationCrew::Sonar: config->SetSonarCrewOn(on); break;
    case StationCrew::Radar: config->SetRadarCrewOn(on); break;
    case StationCrew::MotionAnalysis: config->SetVantrelCrewOn(on); break;
    }
}

// The switch as the setting stands: its frame (a setting record, kind 2, 1 with the crew on) and
// whether it may be pressed (an enable record). The enable record goes first: enabling a push
// button shows its released look, which would hide the frame sent before it.
struct CrewSwitchRecords {
    _Action frame{}, enable{};
};

inline CrewSwitchRecords CrewSwitchShown(const GameSettingsInterface* config, StationCrew crew, int32_t id)
{
    CrewSwitchRecords r;
    r.frame.code = DLLACTION_WIDGETSETTING;
    r.frame.target = id;
    r.frame.operation = 2;
    r.frame.value = CrewOn(config, crew) ? 1 : 0;
    r.enable.code = DLLACTION_ENABLE;
    r.enable.target = id;
    r.enable.value = CanSetCrew(config, crew) ? 1 : 0;
    return r;
}
