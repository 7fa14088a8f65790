// Parses the text form of a weapon loadout into the inventory stream.
#include "tools/loadout/LoadoutText.h"

#include <cstdlib>
#include <sstream>

#include "stations/firecontrol/WeaponInventory.h"

namespace {

// Accepts the whole string as one decimal number within lo..hi, both ends included. On failure
// *out keeps its old value, so a caller's default survives.
bool ParseInt(const std::string& s, int32_t lo, int32_t hi, int32_t* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Any character left after the digits rejects the word, so "12x" fails. A number too big for
    // long comes back from strtol as the largest or smallest long, which the range test then
    // catches.
    if (*end || v < lo || v > hi)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Splits at the first colon: "12:3" gives a=12 and b=3, while "12:3:4" fails because "3:4" is no
// number. *a may already be written when the second half fails.
bool ParsePair(const std::string& s, int32_t hiSecond, int32_t* a, int32_t* b)
{
    const size_t colon = s.find(':');
    return colon != std::string::npos && ParseInt(s.substr(0, colon), 1, 32767, a) && ParseInt(s.substr(colon + 1), 0, hiSecond, b);
}

} // namespace

// Reads the text line by line into four record vectors, then checks what needs the whole text and
// formats the stream. Any failure returns an empty vector with *errorLine and *error set; success
// leaves both untouched.
std::vector<uint8_t> LoadoutFromText(const std::string& text, int32_t* errorLine, std::string* error)
{
    std::vector<TypeListRecord> lists;
    std::vector<StationRecord> stations;
    std::vector<std::pair<int32_t, int32_t>> loadedWeapons; // station: weapon id to find in its list
    std::vector<RoomRecord> rooms;
    std::vector<StockRecord> stock;
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    // Captures by reference, so it reports the line being read at the time of the call. The empty
    // vector it returns lets each check leave with a single return statement.
    auto fail = [&](const std::string& message) {
        *errorLine = number;
        *error = message;
        return std::vector<uint8_t>{};
    };
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number reported matches the
        // line in the text, starting at 1.
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        int32_t index = 0;
        if (w[0] == "list" || w[0] == "station" || w[0] == "room") {
            const size_t expected = w[0] == "list" ? lists.size() : w[0] == "station" ? stations.size() : rooms.size();
            // The written index must equal the number of records of that kind so far: after "list
            // 0" only "list 1" is accepted. Gaps and repeats fail, so an index always equals its
            // vector position.
            if (w.size() < 2 || !ParseInt(w[1], 0, kInventoryMaxRecords - 1, &index) || index != static_cast<int32_t>(expected))
                return fail(w[0] + " index out of order");
        }
        if (w[0] == "list") {
            TypeListRecord list;
            size_t entry = 0;
            for (size_t i = 2; i < w.size(); ++i) {
                int32_t a = 0, b = 0;
                if (w[i].rfind("launcher=", 0) == 0) {
                    if (!ParseInt(w[i].substr(9), 0, 32767, &a))
                        return fail("bad launcher");
                    list.launcher = static_cast<int16_t>(a);
                } else if (ParsePair(w[i], 11, &a, &b) && entry < kWeaponTypesPerStation) {
                    list.entries[entry++] = {static_cast<int16_t>(a), 1, b};
                } else {
                    return fail("bad weapon entry " + w[i]);
                }
            }
            // Unused slots are zeroed. As a loaded weapon id is at least 1, it can't match one of
            // them.
            for (; entry < kWeaponTypesPerStation; ++entry)
                list.entries[entry] = {0, 0, 0};
            lists.push_back(list);
        } else if (w[0] == "station") {
            StationRecord station;
            int32_t loaded = 0;
            bool placed = false;
            for (size_t i = 2; i < w.size(); ++i) {
                const std::string& word = w[i];
                if (word.rfind("list=", 0) == 0) {
                    // The upper bound is the last list read so far, so a list must stand above the
                    // stations that use it; -1 passes as no list.
                    if (!ParseInt(word.substr(5), -1, static_cast<int32_t>(lists.size()) - 1, &station.typeList))
                        return fail("list not defined above: " + word);
                } else if (word.rfind("loaded=", 0) == 0) {
                    if (!ParseInt(word.substr(7), 1, 32767, &loaded))
                        return fail("bad loaded weapon");
                } else if (word.rfind("room=", 0) == 0) {
                    // Only the general limit is tested here, because rooms may be defined further
                    // down; the loop after the last line checks that the room exists.
                    if (!ParseInt(word.substr(5), -1, kInventoryMaxRecords - 1, &station.room))
                        return fail("bad room");
                } else if (word.rfind("at=", 0) == 0) {
                    std::istringstream xyz(word.substr(3));
                    char c1 = 0, c2 = 0;
                    // The position must be a single word such as at=1.5,0,-3, since a space would
                    // end the word.
                    if (!(xyz >> station.x >> c1 >> station.y >> c2 >> station.z) || c1 != ',' || c2 != ',')
                        return fail("bad position");
                    placed = true;
                } else {
                    return fail("unknown station field " + word);
                }
            }
            if (!placed)
                return fail("station without at=X,Y,Z");
            // Done after all fields are read, so list= and loaded= may come in either order.
            if (station.typeList >= 0) {
                for (int k = 0; k < kWeaponTypesPerStation; ++k) {
                    station.types[k].SetCategory(lists[station.typeList].entries[k].category);
                    WeaponInventory::SetDefaultPresets(station.types[k]);
                    // The first slot holding the weapon wins if the list names it twice.
                    if (loaded && lists[station.typeList].entries[k].weapon == loaded && station.loadedEntry < 0)
                        station.loadedEntry = k;
                }
            }
            if (loaded && station.loadedEntry < 0)
                return fail("loaded weapon not in the station's list");
            stations.push_back(station);
        } else if (w[0] == "room") {
            RoomRecord room;
            size_t entry = 0;
            for (size_t i = 2; i < w.size(); ++i) {
                int32_t a = 0, b = 0;
                if (w[i].rfind("id=", 0) == 0) {
                    if (!ParseInt(w[i].substr(3), 0, 1 << 30, &room.id))
                        return fail("bad room id");
                } else if (ParsePair(w[i], 1 << 30, &a, &b) && entry < kWeaponTypesPerStation) {
                    room.entries[entry++] = {static_cast<int16_t>(a), 1, b};
                } else {
                    return fail("bad room entry " + w[i]);
                }
            }
            for (; entry < kWeaponTypesPerStation; ++entry)
                room.entries[entry] = {0, 0, 0};
            rooms.push_back(room);
        } else if (w[0] == "stock") {
            int32_t weapon = 0, count = 0, reserve = 0;
            // Three words leave the reserve at 0: "stock 7 20" means weapon 7, count 20, reserve
            // 0.
            if (w.size() < 3 || w.size() > 4 || !ParseInt(w[1], 1, 32767, &weapon) || !ParseInt(w[2], 0, 32767, &count) ||
                (w.size() == 4 && !ParseInt(w[3], 0, 32767, &reserve)))
                return fail("stock needs WEAPON COUNT [RESERVE]");
            stock.push_back({static_cast<int16_t>(weapon), static_cast<int16_t>(count), static_cast<int16_t>(reserve)});
        } else {
            return fail("unknown line " + w[0]);
        }
    }
    for (const StationRecord& s : stations)
        if (s.room >= static_cast<int32_t>(rooms.size())) {
            number = 0;
            return fail("station room not defined");
        }
    WeaponInventory::GroupCounts groups;
    if (!WeaponInventory::GroupCountsFor(static_cast<int32_t>(stations.size()), &groups)) {
        *errorLine = number;
        *error = "a loadout has 18 or 20 stations";
        return {};
    }
    return FormatInventoryStream(stations, lists, rooms, stock);
}
