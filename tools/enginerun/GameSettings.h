// The engine settings enginerun hands over: the game's defaults, and a scenario's by name.
#pragma once
#include <cstdint>
#include <string>

#include "engine/BrinemarkPublic.h"

// What the game hands the engine when its configuration file holds its defaults.
EngineSettings GameDefaultSettings();
// Sets the setting of that name (a scenario's "settings" line checked the name).
void SetEngineSetting(EngineSettings& e, const std::string& key, int32_t v);
