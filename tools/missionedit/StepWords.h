// The words of missionedit's steps: a step line split into words, numbers and positions read
// whole (a number with anything after it is refused).
#pragma once
#include <string>
#include <vector>

// Words separated by blanks; "..." groups words (the quotes dropped); with comments, '#' outside
// quotes ends the line.
std::vector<std::string> SplitStepWords(const std::string& line, bool comments);
std::vector<std::string> SplitWords(const std::string& text, char separator);
// Lines of a text without their line feeds; a text ending in a line feed has no empty last line.
std::vector<std::string> SplitLines(const std::string& text);
bool ParseWholeNumber(const std::string& word, long& out);
// Finite numbers only.
bool ParseRealNumber(const std::string& word, double& out);
// "LAT,LON" in degrees, latitude within +-90 and longitude within +-180.
bool ParseLatLonPair(const std::string& word, double& latitude, double& longitude);
// "0xBBGGRR" (or decimal), 24 bits at most.
bool ParseColourWord(const std::string& word, long& out);
// "\\n" in a step's text is a line feed.
std::string UnescapeLineFeeds(const std::string& text);
