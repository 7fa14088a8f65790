// Parsing of the record blocks of a mission file.
#include "Velmora/missions/ScenarioRecords.h"

#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/OldGoalLookups.h"
#include "Velmora/missions/Scenario.h"
#include "Velmora/missions/ScenarioTextReader.h"

namespace {


// The outcome of the read is dropped, so callers cannot tell a missing number from a real one.
// Starting at 0 keeps the result defined.
double ReadDouble(ScenarioTextReader& reader)
{
    double v = 0;
    reader.Double(v);
    return v;
}

int32_t ReadInt(ScenarioTextReader& reader)
{
    int32_t v = 0;
    reader.Int(v);
    return v;
}

std::string ReadQuoted(ScenarioTextReader& reader, size_t maxKeep = 255)
{
    std::string text;
    reader.Quoted(text, maxKeep);
    return text;
}

// The five-value form of old missions: tag name, ship, class, country, count. The aircraft is
// looked up by its names; a miss leaves record number 0 and a note on the map.
void ReadOldAircraft(ScenarioTextReader& reader, Scenario* owner, AircraftEntry& entry, double x, double y)
{
    const std::string tag = ReadQuoted(reader);
    const std::string ship = ReadQuoted(reader);
    const std::string cls = ReadQuoted(reader);
    const std::string country = ReadQuoted(reader);
    // The count is stored as read; the callers pass it through ClampCount afterwards.
    entry.count = ReadInt(reader);
    const GameDatabase* db = owner ? owner->Database() : nullptr;
    // The lookup takes the names in the reverse of their order in the file: country, class, ship,
    // tag. Without a database the record stays 0, which is treated like a miss below.
    entry.entityRecord = db ? FindEntityByNames(*db, country.c_str(), cls.c_str(), ship.c_str(), tag.c_str()) : 0;
    if (entry.entityRecord == 0 && owner) {
        const std::string note = country + " " + cls + " " + ship;
        owner->AddTextLabel(note.c_str(), x, y);
    }
}

// Limits a count from the file to 0..kMaxCount. ReadAlertLists sizes its list by this value, so
// the clamp has to come first.
int32_t ClampCount(int32_t count)
{
    return count < 0 ? 0 : count > AircraftEntry::kMaxCount ? AircraftEntry::kMaxCount : count;
}

// Three groups after an AIRCRAFT line: "Alert5 n : i...", "Alert15 ...", "Alert30 ...".
void ReadAlertLists(ScenarioTextReader& reader, AircraftEntry& entry)
{
    static const int32_t kLevels[3] = {kAlert5, kAlert15, kAlert30};
    std::string word;
    for (int32_t level : kLevels) {
        // The group's word is read and dropped; the level follows from the position, first Alert5,
        // then Alert15, then Alert30.
        reader.Word(word);
        int32_t n = 0;
        reader.Int(n);
        reader.Literal(':');
        // The list is made at the first group that names units, with one entry per aircraft at
        // kAlertNone. With a count of 4, "Alert5 2 : 0 3" raises entries 0 and 3 and leaves 1 and
        // 2 alone. If no group names a unit, the list stays empty.
        if (n > 0 && entry.alerts.empty() && entry.count > 0) {
            entry.alerts.resize(static_cast<size_t>(entry.count));
            for (int32_t i = 0; i < entry.count; ++i)
                entry.alerts[static_cast<size_t>(i)] = {i, kAlertNone, -1};
        }
        for (int32_t i = 0; i < n; ++i) {
            int32_t unit = 0;
            if (!reader.Int(unit))
                break;
            // Unit numbers beyond the aircraft count are ignored. A unit named in two groups ends
            // with the level of the later one.
            if (unit >= 0 && unit < static_cast<int32_t>(entry.alerts.size()))
                entry.alerts[static_cast<size_t>(unit)].level = level;
        }
    }
}

void ReadTacticTarget(ScenarioTextReader& reader, int32_t (&target)[2])
{
    target[0] = ReadInt(reader);
    target[1] = ReadInt(reader);
}

void ReadBox(ScenarioTextReader& reader, double (&box)[4])
{
    for (double& v : box)
        v = ReadDouble(reader);
}

// Skips a tactic block too deep to keep, up to its matching ENDWAYPOINTTACTIC.
void SkipTacticBlock(ScenarioTextReader& reader)
{
    // Counts nested blocks, starting inside the first: an inner begin raises the depth to 2, and
    // its end brings it back to 1 without stopping the loop. The end of the text stops it too.
    int depth = 1;
    std::string word;
    while (depth > 0 && reader.Word(word)) {
        if (word == "BEGINWAYPOINTTACTIC")
            ++depth;
        else if (word == "ENDWAYPOINTTACTIC")
            --depth;
    }
}

// Reads the four numbers of a waypoint and then its optional tactic block, which can hold further
// waypoints read by recursion. Top-level callers pass depth 1.
void ReadWaypoint(ScenarioTextReader& reader, ScenarioWaypoint& wp, int depth)
{
    wp.x = ReadDouble(reader);
    wp.y = ReadDouble(reader);
    wp.depth = ReadInt(reader);
    wp.speed = ReadInt(reader);
    // The next word may belong to the caller. The mark allows the reader to step back when no
    // tactic block follows, so the caller still sees its own keyword.
    const char* mark = reader.Mark();
    std::string word;
    reader.Word(word);
    if (word != "BEGINWAYPOINTTACTIC") {
        reader.Reset(mark);
        return;
    }
    // Bounds the recursion for deeply nested files. A waypoint at the limit keeps its position,
    // depth and speed, and its block is skipped to the matching end so that the caller resumes at
    // the right word.
    if (depth >= ScenarioWaypoint::kMaxNesting) {
        SkipTacticBlock(reader);
        return;
    }
    // Unknown words are passed over. If the text runs out there is no error here; the caller's own
    // loop then finds no END and reports it.
    while (reader.Word(word)) {
        if (word == "ENDWAYPOINTTACTIC")
            return;
        if (word == "TACTIC") {
            reader.Word(word);
            wp.tactic = SearchPatternFromName(word.c_str());
        } else if (word == "TACTICTARGET") {
            ReadTacticTarget(reader, wp.tacticTarget);
        } else if (word == "BOX") {
            ReadBox(reader, wp.box);
        } else if (word == "DURATION") {
            wp.duration = ReadDouble(reader);
        } else if (word == "WAYPOINT") {
            auto sub = std::make_unique<ScenarioWaypoint>();
            ReadWaypoint(reader, *sub, depth + 1);
            wp.subWaypoints.Append(sub.release());
        }
    }
}

} // namespace

// Fills a fixed field of width bytes, terminator included, and cuts longer text: with width 8,
// "Destroyer" is kept as "Destroy". A null field or a width of 0 does nothing.
void CopyToField(char* field, size_t width, const std::string& text)
{
    if (!field || width == 0)
        return;
    const size_t n = text.size() < width - 1 ? text.size() : width - 1;
    // Clearing the whole field supplies the terminator and removes the rest of a longer earlier
    // value.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), n);
}

// The index in the word table is the mode value, so this table and the one in GetLaunchModeWord
// must keep the same order. A null or unknown word gives kLaunchInFlight.
int32_t LaunchModeFromWord(const char* word)
{
    static const char* const kWords[4] = {"INFLIGHT", "RANDOMTRACK", "LAUNCH", "REFRESH"};
    for (int32_t i = 0; word && i < 4; ++i) {
        if (std::strcmp(word, kWords[i]) == 0)
            return i;
    }
    return kLaunchInFlight;
}

// The reverse of LaunchModeFromWord; a mode outside 0..3 is given as INFLIGHT.
const char* GetLaunchModeWord(int32_t mode)
{
    static const char* const kWords[4] = {"INFLIGHT", "RANDOMTRACK", "LAUNCH", "REFRESH"};
    return mode >= 0 && mode < 4 ? kWords[mode] : kWords[0];
}

bool ScenarioEntity::ParseHeader(ScenarioTextReader& reader, int32_t version, bool entity)
{
    isEntity = entity ? 1 : 0;
    std::string kindWord;
    // Version 1 headers carry a quoted name, other versions a record number. For a name the record
    // starts at 0 for an entity and -1 for a non-entity, until LookUpByNames sets it.
    if (version == 1) {
        CopyToField(headerName, ReadQuoted(reader));
        entityRecord = entity ? 0 : -1;
    } else {
        entityRecord = ReadInt(reader);
    }
    reader.Word(kindWord);
    kind = EntityKindFromKeyword(kindWord.c_str());
    // This is a starting value; a TACTIC line in the block replaces it.
    if (kind == 6 || kind == 7)
        tactic = 12;
    // In version 1 the record number is not known yet, so LookUpByNames makes this call later.
    if (entity && version != 1)
        SetDerivedFlags();
    return true;
}

// Derives the station flag and the default loadout from the entity's record, so entityRecord must
// be set before. Without an owner or a database both keep their values.
void ScenarioEntity::SetDerivedFlags()
{
    const GameDatabase* db = owner ? owner->Database() : nullptr;
    const StationInterfaceLookup* stations = owner ? owner->Stations() : nullptr;
    if (db && stations) {
        const EntityRecord* e = db->FindEntityRecord(entityRecord);
        // A record that is not found gives a null e, which the next line turns into a flag of 0.
        const int16_t classNumber = e ? db->GetClassRecordNumber(e->classLink) : 0;
        hasStationInterface = e && stations->IsKnownInterface(classNumber) ? 1 : 0;
    }
    // This overwrites loadoutType. A LOADOUTTYPE line has its effect only when it comes after this
    // call, which in version 1 happens at SHIPNAME.
    if (db && entityRecord != 0)
        loadoutType = GetEntityDefaultRole(*db, entityRecord);
}

// Resolves a version 1 record from the names gathered so far and replaces entityRecord with the
// result. A miss, or no database, sets m_lookupFailed, which makes ParseBlock return false at END
// although the block is read to its end.
void ScenarioEntity::LookUpByNames(int32_t version)
{
    const GameDatabase* db = owner ? owner->Database() : nullptr;
    int32_t found = 0;
    if (db) {
        // These two kinds may come without country, class and ship; the header name alone then
        // decides.
        if ((kind == 6 || kind == 7) && m_country.empty() && m_class.empty() && m_ship.empty())
            found = FindEntityByTagName(*db, headerName);
        else
            found = FindEntityByNames(*db, m_country.c_str(), m_class.c_str(), m_ship.c_str(), headerName);
    }
    entityRecord = found;
    const std::string names = m_country + " " + m_class + " " + m_ship;
    if (found == 0) {
        m_lookupFailed = true;
        errorCode = kScenarioLookupFailed;
        errorText = names;
    }
    // The note is placed at the position read so far, so POS has to come before SHIPNAME for it to
    // sit at the object.
    if (m_lookupFailed && owner)
        owner->AddTextLabel(names.c_str(), x, y);
    if (isEntity && version == 1)
        SetDerivedFlags();
}

// Reads keyword lines up to END. Words that match no branch are passed over, unlike in
// Scenario::ReadText, where they end the load. Several keywords depend on earlier ones, so their
// order in the file matters.
bool ScenarioEntity::ParseBlock(ScenarioTextReader& reader, int32_t version)
{
    std::string word;
    bool failed = false;
    while (reader.Word(word)) {
        // A failed lookup shows only here, after the rest of the block has been taken in. ReadText
        // drops the load for it only when the block is a NONENTITY.
        if (word == "END")
            return !failed && !m_lookupFailed;
        if (word == "POS") {
            x = ReadDouble(reader);
            y = ReadDouble(reader);
            z = TruncateToInt(ReadDouble(reader));
        } else if (word == "HULLID") {
            hullId = ReadInt(reader);
        } else if (word == "COUNTRY" && version == 1) {
            m_country = ReadQuoted(reader);
        } else if (word == "CLASS" && version == 1) {
            m_class = ReadQuoted(reader);
        } else if (word == "SHIPNAME" && version == 1) {
            // SHIPNAME starts the lookup, so COUNTRY and CLASS must already have been read.
            m_ship = ReadQuoted(reader);
            auto trim = [](std::string& s) {
                while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
                    s.pop_back();
            };
            // Trailing blanks and tabs go before the lookup, so that "Name  " is searched as
            // "Name".
            trim(m_country);
            trim(m_class);
            trim(m_ship);
            LookUpByNames(version);
        } else if (word == "POINTS") {
            points = ReadInt(reader);
        } else if (word == "DRIVEABLE") {
            // The player record is made even when the value is 0. The player keywords below need
            // it, and their values are read and dropped when they come before this line.
            driveable = ReadInt(reader) != 0 ? 1 : 0;
            if (!player)
                player = std::make_unique<PlayerBriefData>();
        } else if (word == "STREAMTA") {
            const int32_t v = ReadInt(reader);
            if (player)
                player->streamTA = v != 0;
        } else if (word == "LOADOUTDSRV") {
            const int32_t v = ReadInt(reader);
            if (player)
                player->loadoutDSRV = v != 0;
        } else if (word == "GROUP") {
            group = ReadInt(reader);
        } else if (word == "ALLIANCE") {
            alliance = ReadInt(reader);
        } else if (word == "PROB") {
            prob = ReadInt(reader);
        } else if (word == "COURSE") {
            course = TruncateToInt(ReadDouble(reader));
        } else if (word == "SPEED") {
            speed = TruncateToInt(ReadDouble(reader));
        } else if (word == "DOCTRINE") {
            CopyToField(doctrine, ReadQuoted(reader));
        } else if (word == "WAYPOINT" || word == "TRANSITWAYPOINT") {
            auto wp = std::make_unique<ScenarioWaypoint>();
            // Depth 1 marks the outermost waypoint for the nesting limit.
            ReadWaypoint(reader, *wp, 1);
            (word == "WAYPOINT" ? waypoints : transitWaypoints).Append(wp.release());
        } else if (word == "TACTIC") {
            reader.Word(word);
            tactic = SearchPatternFromName(word.c_str());
        } else if (word == "TACTICTARGET") {
            ReadTacticTarget(reader, tacticTarget);
        } else if (word == "BOX") {
            ReadBox(reader, box);
        } else if (word == "RANDOMSTARTBOX") {
            ReadBox(reader, randomStartBox);
        } else if (word == "UNIQUENAME") {
            CopyToField(uniqueName, ReadQuoted(reader));
        } else if (word == "FORMATIONLEADER") {
            CopyToField(formationLeader, ReadQuoted(reader));
        } else if (word == "FORMATIONLEADERHULLID") {
            formationLeaderHullId = ReadInt(reader);
        } else if (word == "SOURCEOBJECT") {
            CopyToField(sourceObject, ReadQuoted(reader));
            // The launch word follows the name on both source keywords and is always read, so it
            // does not reach the keyword tests.
            reader.Word(word);
            launchMode = LaunchModeFromWord(word.c_str());
        } else if (word == "MAXAVAILABLE") {
            maxAvailable = ReadInt(reader);
        } else if (word == "LAUNCHTIME") {
            launchTime = ReadInt(reader);
        } else if (word == "AIRCRAFT") {
            auto entry = std::make_unique<AircraftEntry>();
            if (version == 1) {
                ReadOldAircraft(reader, owner, *entry, x, y);
            } else {
                entry->entityRecord = ReadInt(reader);
                entry->count = ReadInt(reader);
            }
            // The clamp must precede ReadAlertLists, which makes one entry per counted aircraft.
            entry->count = ClampCount(entry->count);
            // The alert groups are optional. Looking at the rest of the line first avoids
            // consuming the next keyword as a group.
            if (reader.RestOfLineContains("Alert5"))
                ReadAlertLists(reader, *entry);
            aircraft.Append(entry.release());
        } else if (word == "AIRCORRIDOR") {
            auto corridor = std::make_unique<ScenarioAirCorridor>();
            corridor->owner = owner;
            const bool ok = corridor->ParseBlock(reader, version);
            // The error is copied to the entity because ReadText looks only at the entity's own
            // code and text.
            if (!ok) {
                errorCode = corridor->errorCode;
                errorText = corridor->errorText;
                failed = true;
            }
            // A corridor that failed is appended as well, so the list takes the record over before
            // the early return.
            corridors.Append(corridor.release());
            if (!ok)
                return false;
        } else if (word == "COMMSINTERVAL") {
            commsInterval = TruncateToInt(ReadDouble(reader));
        } else if (word == "AUTODETECT") {
            // The number is read for any kind, but stored only for kind 6, and in one byte: 300
            // would be kept as 44.
            const int32_t v = ReadInt(reader);
            if (kind == 6)
                autoDetect = static_cast<uint8_t>(v);
        } else if (word == "LOADOUTTYPE") {
            loadoutType = MissionRoleFromKeyword(ReadQuoted(reader).c_str());
        } else if (word == "PLAYERCHOICE") {
            const int32_t v = ReadInt(reader);
            if (player)
                player->choice = v;
        } else if (word == "PLAYERINTEL" || word == "PLAYERTASKING") {
            reader.SkipLine();
            // Without a player record the text goes to this throwaway buffer. It still has to be
            // read, or its words would be tested as keywords.
            TextBuffer dropped;
            TextBuffer& target = !player ? dropped : word == "PLAYERINTEL" ? player->intel : player->tasking;
            ReadTextBlock(reader, target, true);
        } else if (word == "SOURCEOBJHULLID") {
            sourceObjHullId = ReadInt(reader);
            reader.Word(word);
            launchMode = LaunchModeFromWord(word.c_str());
        } else if (word == "KEYPLAYER") {
            keyPlayer = ReadInt(reader);
        } else if (word == "EMCON") {
            emcon = ReadInt(reader);
        }
    }
    // The words ran out before END. The unique name, empty if none was read, tells which entity it
    // was.
    errorCode = kScenarioEntityUnterminated;
    errorText = uniqueName;
    return false;
}

// Reads the fixed part first, two points, the values and the name, and then AIRCRAFT entries up to
// END. Other words are passed over.
bool ScenarioAirCorridor::ParseBlock(ScenarioTextReader& reader, int32_t version)
{
    x1 = ReadDouble(reader);
    y1 = ReadDouble(reader);
    x2 = ReadDouble(reader);
    y2 = ReadDouble(reader);
    for (int32_t& v : values)
        v = ReadInt(reader);
    CopyToField(name, ReadQuoted(reader));
    std::string word;
    while (reader.Word(word)) {
        if (word == "END")
            return true;
        if (word != "AIRCRAFT")
            continue;
        auto entry = std::make_unique<AircraftEntry>();
        if (version == 1) {
            // A corridor has no single position, so the note for an unknown aircraft goes to its
            // first point.
            ReadOldAircraft(reader, owner, *entry, x1, y1);
        } else {
            entry->entityRecord = ReadInt(reader);
            entry->count = ReadInt(reader);
        }
        entry->count = ClampCount(entry->count);
        aircraft.Append(entry.release());
    }
    errorCode = kScenarioCorridorUnterminated;
    errorText.clear();
    return false;
}

bool ScenarioAirStation::ParseBlock(ScenarioTextReader& reader, int32_t version)
{
    std::string word;
    int aircraftSeen = 0;
    while (reader.Word(word)) {
        if (word == "END")
            return true;
        if (word == "POS") {
            x = ReadDouble(reader);
            y = ReadDouble(reader);
            z = TruncateToInt(ReadDouble(reader));
        } else if (word == "AIRCRAFT") {
            // The first AIRCRAFT line fills first and any later one fills second, so a third line
            // replaces the second.
            AircraftEntry& entry = aircraftSeen++ == 0 ? first : second;
            // Starts from a fresh entry, so nothing of an earlier line or block remains in it.
            entry = AircraftEntry();
            if (version == 1) {
                // The note for a miss uses x and y as read so far, so POS should precede the
                // aircraft in version 1 blocks.
                ReadOldAircraft(reader, owner, entry, x, y);
                entry.count = ClampCount(entry.count);
            } else {
                // Here the line has only the record number; the count stays at its default.
                entry.entityRecord = ReadInt(reader);
            }
        } else if (word == "SOURCEOBJECT") {
            CopyToField(sourceObject, ReadQuoted(reader));
        } else if (word == "SOURCEOBJHULLID") {
            sourceObjHullId = ReadInt(reader);
        } else if (word == "LOADOUT1") {
            loadout1 = MissionRoleFromKeyword(ReadQuoted(reader).c_str());
        } else if (word == "LOADOUT2") {
            loadout2 = MissionRoleFromKeyword(ReadQuoted(reader).c_str());
        }
    }
    errorCode = kScenarioStationUnterminated;
    errorText.clear();
    return false;
}

void ScenarioTextLabel::ParseBlock(ScenarioTextReader& reader)
{
    x = ReadDouble(reader);
    y = ReadDouble(reader);
    // The text comes directly after the position and is taken whole, before the search for COLOR
    // and END begins.
    ReadTextBlock(reader, text, true);
    std::string word;
    while (reader.Word(word)) {
        if (word == "END")
            return;
        if (word != "COLOR")
            continue;
        // " RGB(%d," "%d," "%d)"
        int32_t r = 0, g = 0, b = 0;
        // The form is matched piece by piece. At the first mismatch the colour stays as it was and
        // the loop goes on from where the reader stands.
        if (!reader.Literal('R') || !reader.Literal('G') || !reader.Literal('B') || !reader.Literal('(') || !reader.Int(r) ||
            !reader.Literal(',') || !reader.Int(g) || !reader.Literal(',') || !reader.Int(b) || !reader.Literal(')'))
            continue;
        // Red goes to the low byte: RGB(255,128,0) gives 255 + 128 * 256 = 33023. Each part is cut
        // to 8 bits, so 256 counts as 0.
        colour = static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) | (static_cast<uint32_t>(b & 0xFF) << 16);
    }
}

// There is no failure result: if END is missing, the lines read up to the end of the text are
// kept.
void ScenarioMapLines::ParseBlock(ScenarioTextReader& reader)
{
    std::string word;
    while (reader.Word(word)) {
        if (word == "END")
            return;
        if (word != "LINE")
            continue;
        MapLine line{};
        line.x1 = ReadDouble(reader);
        line.y1 = ReadDouble(reader);
        line.x2 = ReadDouble(reader);
        line.y2 = ReadDouble(reader);
        lines.push_back(line);
    }
}

// Reads position and radius, then keywords until END or until the text after BEGINTEXT. Running
// out of words first is its only failure; names that are not found do not make it return false.
bool ScenarioGoal::ParseBlock(ScenarioTextReader& reader, int32_t version)
{
    x = ReadDouble(reader);
    y = ReadDouble(reader);
    radius = ReadDouble(reader);
    std::string word;
    // Created after the position has been read, because it receives x and y. Only the version 1
    // keywords use it.
    OldGoalLookups oldNames(owner, x, y);
    while (reader.Word(word)) {
        if (word == "END")
            return true;
        if (word == "DRIVEABLEHULLID") {
            driveableHullId = ReadInt(reader);
        } else if (word == "BEGINTEXT") {
            ReadTextBlock(reader, description, false);
            // BEGINTEXT closes the goal. An END after the text is consumed if present; any other
            // word is given back, as it is the next keyword for ReadText.
            const char* mark = reader.Mark();
            reader.Word(word);
            if (word != "END")
                reader.Reset(mark);
            return true;
        } else if (word == "MESSAGETYPEID") {
            messageType = ReadInt(reader);
        } else if (word == "RETURNMESSAGE") {
            // The message id stands before the text block and has to be taken first.
            returnMessageId = ReadInt(reader);
            ReadTextBlock(reader, returnMessage, true);
        } else if (word == "SUCCESSMESSAGE") {
            ReadTextBlock(reader, successMessage, true);
        } else if (word == "FAILUREMESSAGE") {
            ReadTextBlock(reader, failureMessage, true);
        } else if (word == "RETURNAUDIO") {
            reader.Word(word);
            // Written quoted by some editors: the name is what lies between the quotes.
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
                word = word.substr(1, word.size() - 2);
            CopyToField(returnAudio, word);
        } else if (word == "SIDE") {
            side = ReadInt(reader);
        } else if (word == "GOALTYPE") {
            goalType = ReadInt(reader);
            // The line may hold one or two numbers, and the second wins: "GOALTYPE 3 7" gives 7.
            // With a single number the first stays.
            int32_t second = 0;
            if (reader.Int(second))
                goalType = second;
        } else if (word == "DAMAGE") {
            damage = ReadInt(reader);
        } else if (word == "STARTTIME") {
            startTime = ReadInt(reader);
        } else if (word == "ENDTIME") {
            endTime = ReadInt(reader);
        } else if (word == "GROUP") {
            group = ReadInt(reader);
        } else if (word == "POINTS") {
            points = ReadInt(reader);
        } else if (word == "OBJTOPROSECUTEENT" && version == 2) {
            ship = ReadInt(reader);
        } else if (word == "OBJTOPROSECUTESIDE" && version == 2) {
            // Writes the same field as SIDE, so the later of the two lines counts.
            side = ReadInt(reader);
        } else if (word == "OBJTOPROSECUTECOUNTRY" && version == 2) {
            country = ReadInt(reader);
        } else if (word == "OBJTOPROSECUTECLASS" && version == 2) {
            classRecord = ReadInt(reader);
        } else if (word == "COUNTRY" && version == 1) {
            country = oldNames.Country(ReadQuoted(reader));
        } else if (word == "CLASS" && version == 1) {
            classRecord = oldNames.Class(ReadQuoted(reader));
        } else if (word == "SHIPNAME" && version == 1) {
            ship = oldNames.Ship(ReadQuoted(reader));
        } else if (word == "TAGNAME" && version == 1) {
            // The tag is not kept, but it must be read so that its words are not tested as
            // keywords.
            ReadQuoted(reader);
        } else if (word == "UNIQUENAME" && version == 1) {
            CopyToField(uniqueName, ReadQuoted(reader));
        } else if (word == "ATTACHEDTARGETOBJ") {
            attachedTarget = ReadInt(reader);
        } else if (word == "ATTACHEDOBJ") {
            attachedObject = ReadInt(reader);
        } else if (word == "MAXSPEED") {
            maxSpeed = ReadInt(reader);
        } else if (word == "MAXDEPTH") {
            maxDepth = ReadDouble(reader);
        } else if (word == "MINDEPTH") {
            minDepth = ReadDouble(reader);
        } else if (word == "AUDIO") {
            reader.Word(word);
            CopyToField(audio, word);
        } else if (word == "ACTION") {
            action = ReadInt(reader);
        } else if (word == "RETURNTOBASE") {
            returnToBase = ReadInt(reader);
        } else if (word == "GOALNAME") {
            std::string text = ReadQuoted(reader);
            // Only the first line of a name that spans several is kept.
            const size_t lineEnd = text.find_first_of("\r\n");
            if (lineEnd != std::string::npos)
                text.resize(lineEnd);
            CopyToField(name, text);
        } else if (word == "GOALID") {
            id = ReadInt(reader);
        } else if (word == "PARENTGOALID") {
            parentGoalId = ReadInt(reader);
        } else if (word == "GOALDOCTRINE") {
            ReadTextBlock(reader, expression, true);
        } else if (word == "CREATEOBJECT") {
            auto item = std::make_unique<GoalItem>();
            // Items of kind 1 carry a value and an id. Those of kind 0, made by CREATEGROUP below,
            // have only a value and keep the default id.
            item->kind = 1;
            item->value = ReadInt(reader);
            item->id = ReadInt(reader);
            items.Append(item.release());
        } else if (word == "CREATEGROUP") {
            auto item = std::make_unique<GoalItem>();
            item->kind = 0;
            item->value = ReadInt(reader);
            items.Append(item.release());
        } else if (word == "CRITICAL") {
            critical = ReadInt(reader) != 0;
        }
    }
    errorCode = kScenarioLookupFailed;
    errorText = name;
    return false;
}

// A slot of -1 is free, and the id goes into the first such slot. When none is free the id is
// dropped without notice, and an id added twice takes two slots.
void ScenarioAlliance::AddMember(int32_t memberId)
{
    for (int32_t& m : members) {
        if (m == -1) {
            m = memberId;
            return;
        }
    }
}

// Frees the first matching slot only and leaves a gap, which the next AddMember fills.
void ScenarioAlliance::RemoveMember(int32_t memberId)
{
    for (int32_t& m : members) {
        if (m == memberId && m != -1) {
            m = -1;
            return;
        }
    }
}

bool ScenarioAlliance::HasMember(int32_t memberId) const
{
    for (int32_t m : members) {
        // The second test keeps a question for -1 from matching the free slots.
        if (m == memberId && m != -1)
            return true;
    }
    return false;
}

void ScenarioAlliance::Read(ScenarioTextReader& reader)
{
    CopyToField(name, ReadQuoted(reader));
    int32_t memberId = 0;
    // There is no count in this form: ids are taken until something that is not a number follows,
    // and they are not limited to 0..8 as in Scenario::ReadAllianceList.
    while (reader.Int(memberId))
        AddMember(memberId);
}
