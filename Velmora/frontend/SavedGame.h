// Saved games: the header a save file starts with, the names the saver gives its files, the save
// of a mission started from the menus (the header, then each owner's section closed by a marker,
// the engine writing its world into the same stream) and the way back: a loaded save starts its
// mission with the saved seed and boat, then the engine's world, the clock and the id counter
// come back, every section replaces what its owner's fresh start made, the stations start again
// on their own blocks, and the mission goes on from the save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/command/HostServices.h"
#include "Velmora/soundmanager/SoundManager.h"

class MemorySaveStream;
class SaveStreamInterface;
class ScenarioManager;

struct SavedGameHeader {
    static constexpr size_t kSize = 1560;
    static constexpr int32_t kType = 29;
    static constexpr size_t kTextField = 256;

    std::string description;   // typed in the save dialog
    std::string title;         // the mission's description
    std::string subTitle;      // the first line of what the player's boat is told
    std::string missionFile;   // a bare name of the scenario folder
    int32_t entityId = -1;     // the player's platform (HULLID, 16 bits in the file)
    int32_t seed = 0;
    int32_t value = 0;         // its Entity record number
    bool campaign = false;
    std::string campaignName;
    std::string campaignFile;
    int32_t campaignMission = 0;
};

// The 1560-byte block; texts longer than their fields are cut to 255 characters.
std::vector<uint8_t> WriteSavedGameHeader(const SavedGameHeader& header);
// False, with the reason, for fewer than 1560 bytes, another type, a text whose field holds no
// terminator, a mission or campaign file that is not a bare name, a campaign flag other than 0
// and 1, or a campaign mission index outside 0..999.
bool ReadSavedGameHeader(const uint8_t* data, size_t size, SavedGameHeader& out, std::string* why);
// The header of a save file, reading no more than the header.
bool ReadSavedGameFile(const std::string& path, SavedGameHeader& out, std::string* why);

// "mss" for single missions (modes 1, 4), "mcs" campaigns (2, 5), "mus" multiplayer (6, 7), "mts"
// every other mode.
const char* SavedGameExtension(int32_t gameMode);
// "MISSION N.EXT" with the lowest N from 1 that no file of the folder takes (names compared
// without regard to case); empty when all of 1..9999 are taken.
std::string NextSavedGameName(const std::string& folder, const char* extension);

// The game state block that follows the header (840 bytes): the id counter, the mission's name,
// the player's platform, the header values of the mission and the game time at the save.
struct SavedGameState {
    static constexpr size_t kSize = 840;
    int32_t idCounter = 0;
    std::string missionName;
    int32_t playerId = -1;
    int32_t timeOfDay = 0;
    double gameTime = 0;
    double latitude = 0, longitude = 0;
    int32_t cloudHeight = 0, weather = 0, bottomType = 0, seaState = 0, ssp = 0, month = 1;
    std::string gridName, terrainName;
};
std::vector<uint8_t> WriteSavedGameState(const SavedGameState& state);
// False for fewer than 840 bytes, a text whose field holds no terminator, a game time that is not
// finite or below 0, or an id counter outside 0..65535.
bool ReadSavedGameState(const uint8_t* data, size_t size, SavedGameState& out);

// Whether a state block's game time agrees with the clock of the engine's world that follows it
// (world: its bytes, "BMSV" first): within what one engine pass can lag the game's clock. A time
// that does not would set the game's clock far from the world it restores.
bool SavedTimeMatchesWorld(double gameTime, const uint8_t* world, size_t size);

// The file after its header, each section closed by a marker: the side relations (16 bytes), the
// sound speed profile (712), the goal clock (a double) with the state block, the masts, the goals,
// the score, the engine's world (its own length, two markers), the entities, the contacts, the
// own ship, the timed orders, the message lines, the stations' blocks, the map's marks, the
// chart's layout, the replay, then the run's own state that no owner holds (the compression and
// serial counter, the mirrors' motions, the random generator, the sensor units and the messages
// held for the engine).
inline constexpr size_t kSavedSidesOffset = SavedGameHeader::kSize + 2;
inline constexpr size_t kSavedSidesBytes = 16;
inline constexpr size_t kSavedProfileOffset = kSavedSidesOffset + kSavedSidesBytes + 2;
inline constexpr size_t kSavedProfileBytes = 712;
inline constexpr size_t kSavedGoalClockOffset = kSavedProfileOffset + kSavedProfileBytes + 2;
inline constexpr size_t kSavedBlockOffset = kSavedGoalClockOffset + 8;
inline constexpr size_t kSavedMastsOffset = kSavedBlockOffset + SavedGameState::kSize + 2;
// Saves of the earlier layout have the state block after the header's marker, then the engine's
// world, two markers, the own ship's section and a marker.
inline constexpr size_t kSavedStateOffset = SavedGameHeader::kSize + 2;
inline constexpr size_t kSavedEngineOffset = kSavedStateOffset + SavedGameState::kSize + 2;
// False only for a file of the earlier layout: no marker at 1578 or 2292, the state block's
// marker at 2402 and the engine's world after it.
bool HasSectionLayout(const uint8_t* data, size_t size);

// Saving is offered for a menu mission outside training, not in a multiplayer session, with the
// engine running and the own ship there and less than wholly damaged.
bool SavingAllowed(int32_t gameMode, bool engineRunning, bool multiplayer, bool ownShipPresent, int32_t ownShipDamage);

// A campaign mode's save (2 and 5) carries the record's campaign name, file and mission index;
// every other mode's none.
void FillCampaignFields(SavedGameHeader& header, int32_t gameMode, const std::string& campaignName,
                        const std::string& campaignFile, int32_t campaignMission);

// The mission the menus start is remembered for its save (the manager is read before it goes
// to the mission start); a mission started any other way cannot be saved.
void RememberMenuMission(ScenarioManager& manager, int32_t gameMode);
void ForgetMenuMission();
// SavingAllowed for the running mission.
bool CanSaveMenuMission();
// Writes the running mission to the file of the scenario list folder (a bare name), with the
// description: the header and the sections, the state block with the id counter and the game
// time now. The path written; empty when nothing was saved.
std::string SaveMenuMission(const std::string& fileName, const std::string& description);
// The escape menu's save: the save dialog (titled for leaving when the save comes before leaving
// the mission), offering the file saved last or the next "MISSION N", then the save to the file
// chosen. False when cancelled or not written.
bool SaveMenuMissionThroughDialog(bool leaving);
// The same save to a path of the caller's (the safe writer: a file is whole or not there). False,
// with the reason, when the mission cannot be saved or the file not written.
bool SaveRunningMission(const std::string& path, const std::string& description, std::string* why);
// FNV-1a 64 of what a save would write now: the engine's world, and every other section after
// the header. Nothing is written; false when the running mission cannot be saved.
bool HashRunningMission(uint64_t& engine, uint64_t& game);

// Every section of a save file read and checked aside by its owner's reader, with no mission
// running (the engine world's frame is found by its trailer; the engine checks its body), nothing
// after the last. False with the reason and the byte where the reading stood. Saves of the
// earlier layout are checked as that layout's (they may end after any section past the own ship's).
bool CheckSavedGame(const uint8_t* data, size_t size, std::string* why, size_t* at);
// The same for a file (a path of the install's): also false when it cannot be read.
bool CheckSavedGameFile(const std::string& path, std::string* why, size_t* at);

// The save the mission selection chose (a path); the mission it starts is then resumed from it.
void SetPendingResume(const std::string& path);
bool ResumeIsPending();
// Once the chosen mission runs: reads the pending save back (the engine's world, the game time,
// the id counter, then the owners' sections in place of what the fresh start made) and forgets it. False, with a debug line,
// when there was none or it could not be read; a failure after the engine took its world leaves
// the mission as it is.
bool ResumePendingSave();
// The same for a save given by path: false with the reason and the byte of the file where the
// read stood.
bool ResumeSavedGame(const std::string& path, std::string* why, size_t* at);

// The earlier layout's mission sections after the own ship's: the goals, the score and the
// contacts, each a flag (1: there), its length and its bytes, then a marker.
bool WriteMissionSections(SaveStreamInterface& stream);
// Reads them back into the running mission: the goals into a fresh goal manager with the running
// one's services (which goals fired, when, their timers), the score into the running score
// manager, the contacts (numbers, tracks, solutions) in place of those the start made, each under
// a serial of its own. A section that does not read leaves what it would replace as it is; false
// then.
bool ReadMissionSections(SaveStreamInterface& stream);

// The stations' own blocks, in station list order: a count, per
// station its id, the length and bytes of its block and a marker, then a marker that ends the
// stations. The length lets a reader refuse a block before any station reads it.
inline constexpr int32_t kMaxSavedStations = 64;
bool WriteStationSection(SaveStreamInterface& stream, const std::vector<StationBlock>& blocks);
// Reads the section at the stream's position into out: true when whole, or when the stream is
// already at its end (a save written before the stations kept blocks). Else false with the
// reason, out keeping the blocks read whole before the fault: a count or id out of range, a
// length over kMaxStationBlockBytes or past the end, a missing marker, a station twice.
bool ReadStationSection(MemorySaveStream& stream, std::vector<StationBlock>& out, std::string* why);

// The music's block of the running section. The writer refuses a name longer than the limit;
// the reader, a block cut short, out of range, or a place past the file's length (fileBytes; -1:
// the file does not open). No block there: nothing read, out empty.
constexpr size_t kMaxMusicFileName = 260;
bool WriteMusicBlock(SaveStreamInterface& stream, const SavedMusic& music);
bool ReadMusicBlock(MemorySaveStream& stream, std::optional<SavedMusic>& out, std::string* why,
                    const std::function<int64_t(const std::string&)>& fileBytes);
