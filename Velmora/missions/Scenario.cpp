// The mission reader: the file forms, the header keywords and the dispatch of the record blocks.
#include "Velmora/missions/Scenario.h"

#include <cstring>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "platform/dcl/Dcl.h"
#include "Velmora/missions/LegacyMission.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"


// Turns a mission file, or mission bytes already in memory, into header values and callback calls.
// Load finds and reads the file, LoadFromMemory explodes packed bytes or checks the first word of
// plain ones, and ReadText then walks the words, stores the header values in members and gives
// each finished record to its On... callback. The version member steers how later records are
// read, so VERSION has to precede them in the text. Problems go to ReportError; a mission without
// a playable entity is reported too, yet still loads.
bool IsPackedScenarioName(const char* path)
{
    if (!path)
        return false;
    // Only the last path part is searched, so a dot in a folder name is not mistaken for the start
    // of an extension.
    const std::string name = platform::FileNamePart(platform::NormalizeSeparators(path));
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    // Lower-casing lets "A.MUP" match as well; a name that ends in a dot gives an empty extension
    // and counts as plain.
    const std::string extension = platform::LowerAscii(name.substr(dot + 1));
    return extension == "mup" || extension == "mcp";
}

Scenario::Scenario() = default;
Scenario::~Scenario() = default;

// The name is rebuilt from m_path on each call and kept in m_name, so the returned pointer holds
// only until the next call or the end of this object.
const char* Scenario::GetName()
{
    std::string name = platform::FileNamePart(platform::NormalizeSeparators(m_path));
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b.mup" becomes "a.b".
    if (dot != std::string::npos)
        name.resize(dot);
    m_name = name;
    return m_name.c_str();
}

// The note takes the same way as a TEXTLABEL block, through OnTextLabel. A record that calls this
// while it is still being parsed therefore has its note delivered before the record itself.
void Scenario::AddTextLabel(const char* text, double x, double y)
{
    auto label = std::make_unique<ScenarioTextLabel>();
    label->text.Set(text ? text : "");
    // 255 fills the low byte alone, which is red in the packing that ScenarioTextLabel::ParseBlock
    // uses.
    label->colour = 255;
    label->x = x - 10;
    label->y = y - 10;
    OnTextLabel(std::move(label));
}

bool Scenario::ImportLegacyMission(const char* path)
{
    // Old binary missions, with the mapping table of the install's database folder.
    const InstallFolders& folders = GetInstallFolders();
    // Without a database folder the install root takes its place; "database" is appended in both
    // cases.
    return ImportLegacyMissionFile(*this, path, platform::JoinPath(folders.database.empty() ? folders.root : folders.database, "database"));
}

bool Scenario::Load(const char* path, bool allowLegacy)
{
    const bool packed = IsPackedScenarioName(path);
    std::vector<uint8_t> bytes;
    const std::optional<std::string> resolved = platform::ResolvePath(path ? path : "");
    // The failure path repeats the clearing that LoadFromMemory does, so no grid, terrain or
    // picture of an earlier mission remains and GetPath names the file that failed.
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxFileBytes)) {
        gridName.clear();
        terrainName.clear();
        bitmap.reset();
        m_path = path ? path : "";
        ReportError(kScenarioUnreadable, m_path.c_str());
        return false;
    }
    // The path goes on as the caller gave it, not in its resolved form, and that is what GetPath
    // and the legacy import see.
    return LoadFromMemory(bytes.data(), bytes.size(), path, packed, allowLegacy);
}

bool Scenario::LoadFromMemory(const void* data, size_t size, const char* path, bool packed, bool allowLegacy)
{
    // Only these three values and the path are reset. Any other header value keeps what the object
    // already holds when the text lacks its keyword.
    gridName.clear();
    terrainName.clear();
    bitmap.reset();
    m_path = path ? path : "";
    std::vector<uint8_t> text;
    if (packed) {
        // The size limit holds for the imploded input and for the exploded text alike, and a text
        // that explodes to nothing counts as unreadable.
        if (!data || size == 0 || size > kMaxFileBytes || !platform::ExplodeBuffer(data, size, text, kMaxFileBytes) || text.empty()) {
            ReportError(kScenarioUnreadable, m_path.c_str());
            return false;
        }
    } else {
        if (size > kMaxFileBytes) {
            ReportError(kScenarioUnreadable, m_path.c_str());
            return false;
        }
        if (size)
            text.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        // A text file: its first word must be VERSION.
        text.push_back(0);
        // A separate reader looks at the first two words, so ReadText can later start from the
        // beginning. It needs the zero just appended as the end of the text.
        ScenarioTextReader probe(reinterpret_cast<const char*>(text.data()));
        std::string word;
        int32_t number = 0;
        probe.Word(word);
        probe.Int(number);
        if (word != "VERSION") {
            // The import receives the path and not the bytes at hand. An empty plain file comes
            // here too, since its first word is not VERSION.
            if (allowLegacy)
                return ImportLegacyMission(m_path.c_str());
            ReportError(kScenarioNotVersioned, MissionTextOf(359));
            return false;
        }
        // "VERSION 1" is accepted only when the caller allows legacy missions. Packed texts do not
        // pass through this check.
        if (number == 1 && !allowLegacy) {
            ReportError(kScenarioOldVersion, MissionTextOf(359));
            return false;
        }
        // The temporary terminator has to go before the loop below, which would turn it into a
        // blank.
        text.pop_back();
    }
    // NUL bytes inside the text would end it early; they read as blanks.
    for (uint8_t& c : text) {
        if (c == 0)
            c = ' ';
    }
    text.push_back(0);
    return ReadText(reinterpret_cast<const char*>(text.data()));
}

// Builds an alliance from the older keywords, which give a count and ids but no name; the name
// comes from the message text textId.
bool Scenario::ReadAllianceList(ScenarioTextReader& reader, int32_t textId)
{
    auto alliance = std::make_unique<ScenarioAlliance>();
    CopyToField(alliance->name, MissionTextOf(textId));
    int32_t count = 0;
    reader.Int(count);
    // A count larger than the list does no harm to the loop, which ends at the first number that
    // cannot be read.
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!reader.Int(id))
            break;
        // Ids outside 0..8 are read but not kept: "3 1 9 4" gives the members 1 and 4.
        if (id >= 0 && id <= 8)
            alliance->AddMember(id);
    }
    alliances.Append(alliance.release());
    return true;
}

bool Scenario::ReadText(const char* text)
{
    ScenarioTextReader reader(text);
    playableSeen = false;
    std::string word;
    std::string quoted;
    while (reader.HasMore()) {
        reader.Word(word);
        // An empty word would otherwise end in the unknown keyword branch and fail the load.
        if (word.empty())
            continue;
        if (word[0] == ';') {
            reader.SkipLine();
            continue;
        }
        DebugPrint("%s\n", word.c_str());
        int32_t value = 0;
        if (word == "VERSION") {
            reader.Int(version);
        } else if (word == "PASSWORD") {
            reader.Quoted(quoted);
            if (!CheckPassword(quoted.c_str())) {
                ReportError(kScenarioPasswordRefused, m_path.c_str());
                return false;
            }
        } else if (word == "TOTALNUMSIDES") {
            reader.Int(totalNumSides);
        } else if (word == "NUMDRIVEABLES") {
            reader.Int(numDriveables);
        } else if (word == "OWNALLIANCE") {
            reader.Int(ownAlliance);
        } else if (word == "DIFFICULTY") {
            reader.Int(difficulty);
        } else if (word == "GRIDNAME") {
            // An empty or unreadable string leaves the name as it was.
            if (reader.Quoted(quoted) && !quoted.empty())
                gridName = quoted;
        } else if (word == "TERRAINNAME") {
            if (reader.Quoted(quoted) && !quoted.empty())
                terrainName = quoted;
        } else if (word == "LATLONG") {
            reader.Double(latitude);
            reader.Double(longitude);
            OnLatLong();
        } else if (word == "WEATHER") {
            reader.Int(value);
            // Values are pulled into 0..3, so 7 becomes 3.
            weather = value < 0 ? 0 : value > 3 ? 3 : value;
        } else if (word == "CLOUDHEIGHT") {
            reader.Int(cloudHeight);
        } else if (word == "BOTTOMTYPE") {
            reader.Int(value);
            bottomType = ClampBottomType(value);
        } else if (word == "SSP") {
            reader.Int(value);
            ssp = value < 0 ? 0 : value > 2 ? 2 : value;
        } else if (word == "PEACETIMESIDE") {
            reader.Int(value);
            OnPeaceTimeSide(value);
        } else if (word == "GROUP") {
            reader.Quoted(quoted);
            int32_t values[5] = {0, 0, 0, 0, 0};
            for (int32_t& v : values)
                reader.Int(v);
            int32_t extra = -1;
            // Only version 2 lines carry the sixth number; for other versions the callback gets
            // -1.
            if (version == 2)
                reader.Int(extra);
            OnGroup(quoted.c_str(), values, extra);
        } else if (word == "ENTITY" || word == "NONENTITY") {
            if (version == -1) {
                ReportError(kScenarioVersionMissing, "0");
                return false;
            }
            auto entity = std::make_unique<ScenarioEntity>();
            entity->owner = this;
            const bool isEntity = word == "ENTITY";
            entity->ParseHeader(reader, version, isEntity);
            const bool ok = entity->ParseBlock(reader, version);
            // A failed ENTITY is still handed on, for example one whose names were not found and
            // which has record 0. A failed NONENTITY ends the load.
            if (!ok && !isEntity) {
                ReportError(entity->errorCode, entity->errorText.c_str());
                return false;
            }
            // This has to be read before the move in the next statement, which leaves the pointer
            // empty.
            const bool driveable = isEntity && entity->driveable != 0;
            // OnEntity answers true for a discarded record, and a discarded one does not count as
            // playable.
            if (!OnEntity(std::move(entity)) && driveable)
                playableSeen = true;
        } else if (word == "GOAL") {
            auto goal = std::make_unique<ScenarioGoal>();
            goal->owner = this;
            if (!goal->ParseBlock(reader, version)) {
                ReportError(goal->errorCode, goal->errorText.c_str());
                return false;
            }
            OnGoal(std::move(goal));
        } else if (word == "TEXTLABEL") {
            auto label = std::make_unique<ScenarioTextLabel>();
            label->ParseBlock(reader);
            OnTextLabel(std::move(label));
        } else if (word == "MAPLINES") {
            auto lines = std::make_unique<ScenarioMapLines>();
            lines->ParseBlock(reader);
            OnMapLines(std::move(lines));
        } else if (word == "AIRCORRIDOR") {
            auto corridor = std::make_unique<ScenarioAirCorridor>();
            corridor->owner = this;
            if (!corridor->ParseBlock(reader, version)) {
                ReportError(corridor->errorCode, corridor->errorText.c_str());
                return false;
            }
            OnAirCorridor(std::move(corridor));
        } else if (word == "AIRSTATION") {
            auto station = std::make_unique<ScenarioAirStation>();
            station->owner = this;
            // The station's name stands on the keyword line and is taken here; ParseBlock starts
            // after it.
            reader.Quoted(quoted);
            CopyToField(station->name, quoted);
            if (!station->ParseBlock(reader, version)) {
                ReportError(station->errorCode, station->errorText.c_str());
                return false;
            }
            // Version 1 names the leader and version 2 gives its hull id. With another version the
            // word matches neither branch and is refused as unknown.
            OnAirStation(std::move(station));
        } else if (word == "FORMATION" && version == 1) {
            std::string leader;
            reader.Quoted(quoted);
            reader.Quoted(leader);
            OnFormationByName(quoted.c_str(), leader.c_str());
        } else if (word == "FORMATION" && version == 2) {
            reader.Quoted(quoted);
            reader.Int(value);
            OnFormation(quoted.c_str(), value);
        } else if (word == "SEASTATE") {
            reader.Int(seaState);
        } else if (word == "MONTH") {
            reader.Int(value);
            month = ClampMonth(value);
        } else if (word == "TIMEOFDAY") {
            reader.Int(timeOfDay);
        } else if (word == "INTELMESSAGE" || word == "DESCRIPTION" || word == "TASKINGMESSAGE" || word == "MISSIONTITLE") {
            TextBuffer& target = word == "INTELMESSAGE" ? intelMessage
                                 : word == "DESCRIPTION" ? description
                                 : word == "TASKINGMESSAGE" ? taskingMessage
                                                            : missionTitle;
            // Drops the rest of the keyword line, so the text block starts on the line below.
            reader.SkipLine();
            ReadTextBlock(reader, target, true);
        } else if (word == "ALLIANCETEAM") {
            auto alliance = std::make_unique<ScenarioAlliance>();
            alliance->Read(reader);
            alliances.Append(alliance.release());
        } else if (word == "ThreatAlliance") {
            ReadAllianceList(reader, 486);
        } else if (word == "AlliedAlliance") {
            ReadAllianceList(reader, 485);
        } else if (word == "NeutralAlliance") {
            ReadAllianceList(reader, 513);
        } else if (word == "BITMAP") {
            bitmap = ReadBitmapBlock(reader);
            // The picture ends the reading: words after it are ignored, and a picture that could
            // not be read leaves bitmap null without failing the load.
            break;
        } else {
            // Block parsers must consume their whole block, because a word they leave behind is
            // taken for a keyword and stops the load here.
            ReportError(kScenarioUnknownKeyword, word.c_str());
            return false;
        }
    }
    if (!playableSeen)
        ReportError(kScenarioNoPlayable, m_path.c_str());
    // Reached only when no error ended the loop early, so callbacks may already have run for a
    // load that never gets here.
    OnLoadEnd();
    return true;
}
