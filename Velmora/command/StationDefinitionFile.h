// Station definition files (".sdf"): element and id definitions beside a plug-in that replace
// the plug-in's own. The file keeps its 32-bit layout: n, n 520-byte id records, m, m 72-byte
// element records, each element's text, then the screen graphic and the graphics group, every
// text an int32 length and its bytes. Address fields are stored as 0 and read as null.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stations/StationPublic.h"

constexpr size_t kSdfIdRecordSize = 520;
constexpr size_t kSdfElementRecordSize = 72;

struct StationDefinitions {
    std::vector<IDDefinition> ids;
    std::vector<WidgetDefinition> widgets; // text fields point into texts
    std::vector<std::unique_ptr<char[]>> texts;
    std::unique_ptr<char[]> screenGraphic; // null when the file has none
    std::unique_ptr<char[]> graphicsGroup;
};

// Checks every count and length against the bytes; false with a reason on any fault (the plug-in
// then keeps its own definitions).
bool ReadStationDefinitions(const uint8_t* data, size_t size, StationDefinitions& out, std::string* error);
bool LoadStationDefinitions(const std::string& path, StationDefinitions& out, std::string* error);
void WriteStationDefinitions(const WidgetDefinition* widgets, int32_t widgetCount, const IDDefinition* ids, int32_t idCount,
                             const char* screenGraphic, const char* graphicsGroup, std::vector<uint8_t>& out);

// The ".sdf" of a plug-in path: lower case, the first ".dll" replaced ("Sonar.DLL" -> "sonar.sdf");
// empty for a name without ".dll".
std::string StationDefinitionPath(std::string_view pluginPath);
