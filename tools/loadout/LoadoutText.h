// The text form of a weapon loadout, as content/ keeps it:
//   list INDEX launcher=ID WEAPON:CATEGORY...        (type lists, in index order)
//   station INDEX list=L [loaded=WEAPON] [room=R] at=X,Y,Z   (stations, in index order)
//   room INDEX id=ID WEAPON:COUNT...                 (stowage rooms, in index order)
//   stock WEAPON COUNT [RESERVE]
// '#' starts a comment. Each station's weapon types take their list's categories and default presets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The loadout stream of the text; on an error, empty with the line number and message.
std::vector<uint8_t> LoadoutFromText(const std::string& text, int32_t* errorLine, std::string* error);
