// What a spoken command does: the 24 rules of the command grammar turned into the commands a click
// on a station, the task bar or the tactical map would give, against a target that is the
// in-mission container in the game and a recording one in the tools and tests.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/speech/SpeechGrammar.h"
#include "stations/StationPublic.h"

class SpeechTarget {
public:
    virtual ~SpeechTarget() = default;
    // Without the in-mission container nothing happens.
    virtual bool HasContainer() = 0;
    // A task-bar read-out or a navigation edit waits for its input.
    virtual bool Busy() = 0;
    // Closes the open menus (1: the chart's too); false when one cannot be closed.
    virtual bool CloseMenus(int32_t mode) = 0;
    virtual void SendToStation(int32_t station, int32_t command, int32_t value) = 0;
    virtual void TaskBarCommand(int32_t command) = 0;
    // A chart command; for contact commands (forContact) with the selected contact, if any.
    virtual void NavScreenCommand(int32_t command, bool forContact) = 0;
    // The own platform's maximum speed in knots, 35 when unknown.
    virtual int32_t MaxSpeedKnots() = 0;
    virtual bool MetricUnits() = 0;
    // The stations' registered orders in key order; null when none.
    virtual const std::vector<OrderRegistration>* Records() = 0;
};

constexpr int32_t kShipControlStation = 9140;

void RunSpeechRule(const platform::SpeechParse& parse, SpeechTarget& target);

// The game's target over the in-mission container.
SpeechTarget& GameSpeechTarget();

// The load sequence's start of voice commands: with --speech-script or --speech-audio (always
// on), else when the configuration allows them; a failure leaves the game without them.
void StartGameSpeech();
// At a mission's start: voice commands active, always on as the options or the configuration say.
void ApplyMissionSpeech();
