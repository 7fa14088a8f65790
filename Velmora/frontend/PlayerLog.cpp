// Player record files: the binary record, the merge of a finished mission and the campaign states.
#include "Velmora/frontend/PlayerLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"

namespace {

// Keeps a player's mission results and campaign progress in lists that Read fills from a versioned
// binary file and Write saves whole. Serialize and Parse mirror each other field by field, so a
// layout change must be made in both. After a mission, AddMissionResult advances the campaign,
// prunes older results of that mission, appends the new one and writes. The text builders turn the
// results into mark-up whose links carry list indexes. One game-wide object serves the running
// game, and CreatePlayerLog must come before LoadPlayerLog, which otherwise does nothing.
std::unique_ptr<PlayerLog> g_playerLog;

// GetText may answer null, and a std::string must not be built from a null pointer.
std::string RecordText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// Smallest sizes on file, to bound counts by the bytes that remain.
constexpr size_t kCampaignBytes = 256 + 4 + 4 + 4;
// An empty state still stores its two counts, hence 8 bytes. The two sizes below are exact: 4 + 1
// + 3 padding = 8 and 4 + 4 + 1 + 3 = 12.
constexpr size_t kStateBytes = 4 + 4;
constexpr size_t kKeyPlayerBytes = 8;
constexpr size_t kGoalStateBytes = 12;

bool ReadMissionState(platform::ByteReader& in, CampaignMissionState& state)
{
    const uint32_t keys = in.U32();
    // Refuses an impossible count before anything is appended: with 80 bytes left, at most 10
    // entries pass. Dividing the remainder avoids a product that could overflow.
    if (!in.Ok() || keys > in.Remaining() / kKeyPlayerBytes)
        return false;
    for (uint32_t i = 0; i < keys; ++i) {
        CampaignMissionState::KeyPlayer k;
        k.entityId = in.I32();
        k.alive = in.U8() != 0;
        // Steps over the padding that WriteMissionState emits with Zeros(3); the two must stay
        // equal.
        in.Skip(3);
        state.keyPlayers.push_back(k);
    }
    const uint32_t goals = in.U32();
    if (!in.Ok() || goals > in.Remaining() / kGoalStateBytes)
        return false;
    for (uint32_t i = 0; i < goals; ++i) {
        CampaignMissionState::Goal g;
        g.missionIndex = in.I32();
        g.goalId = in.I32();
        g.achieved = in.U8() != 0;
        in.Skip(3);
        state.goals.push_back(g);
    }
    return in.Ok();
}

void WriteMissionState(platform::ByteWriter& out, const CampaignMissionState& state)
{
    out.U32(static_cast<uint32_t>(state.keyPlayers.size()));
    for (const auto& k : state.keyPlayers) {
        out.I32(k.entityId);
        out.U8(k.alive ? 1 : 0);
        out.Zeros(3);
    }
    out.U32(static_cast<uint32_t>(state.goals.size()));
    for (const auto& g : state.goals) {
        out.I32(g.missionIndex);
        out.I32(g.goalId);
        out.U8(g.achieved ? 1 : 0);
        out.Zeros(3);
    }
}

bool ReadCampaign(platform::ByteReader& in, CampaignProgress& campaign)
{
    campaign.name = in.FixedString(256);
    const uint32_t states = in.U32();
    if (!in.Ok() || states > in.Remaining() / kStateBytes)
        return false;
    for (uint32_t i = 0; i < states; ++i) {
        // The state is read in place. If it fails, the half-filled campaign goes away with Parse's
        // local list.
        campaign.states.emplace_back();
        if (!ReadMissionState(in, campaign.states.back()))
            return false;
    }
    // The current index is not on file, so a campaign just read has none until SelectMission or
    // CopyMissionState sets it.
    campaign.reached = in.I32();
    campaign.selected = in.I32();
    return in.Ok();
}

} // namespace

CampaignMissionState* CampaignProgress::Current()
{
    // The pointer leads into the vector, so appending or removing states can invalidate it.
    return current >= 0 && static_cast<size_t>(current) < states.size() ? &states[static_cast<size_t>(current)] : nullptr;
}

void CampaignProgress::SelectMission(int32_t n)
{
    // Only the next state can be appended: a state index is a mission index.
    if (n < 0 || static_cast<size_t>(n) > states.size())
        return;
    if (static_cast<size_t>(n) == states.size())
        states.emplace_back();
    current = n;
}

void CampaignProgress::TruncateAfter(int32_t index)
{
    // Set even when the index lies beyond the stored states; only the trimming below depends on
    // the list's length.
    reached = index;
    // Index 2 with five states keeps three, and -1 keeps none. The sign test comes first because a
    // lower value would turn huge in the cast.
    if (index >= -1 && static_cast<size_t>(index + 1) < states.size())
        states.resize(static_cast<size_t>(index + 1));
    if (current >= static_cast<int32_t>(states.size()))
        current = -1;
}

void CampaignProgress::CopyMissionState(int32_t n)
{
    const CampaignMissionState* from = Current();
    if (!from || n < 0 || static_cast<size_t>(n) > states.size())
        return;
    // Copied before the list changes, since from points into states and an append may move them.
    CampaignMissionState copy = *from;
    if (static_cast<size_t>(n) == states.size())
        states.push_back(std::move(copy));
    else
        states[static_cast<size_t>(n)] = std::move(copy);
    current = n;
}

void CampaignProgress::SetKeyPlayerState(int32_t entityId, bool alive)
{
    if (CampaignMissionState* s = Current())
        s->SetKeyPlayerState(entityId, alive);
}

bool CampaignProgress::GetKeyPlayerState(int32_t entityId, bool* alive)
{
    *alive = false;
    const CampaignMissionState* s = Current();
    return s && s->GetKeyPlayerState(entityId, alive);
}

// The empty name selects the fallback, so FilePath has a usable name from the start.
PlayerLog::PlayerLog(std::string folder) : m_folder(std::move(folder)) { SetPlayerName(""); }

// At most 31 bytes pass, because Parse demands a terminator within the 32-byte field. A refused
// name is not reported: text 1257 takes its place, or "Player" when that text is empty or no bare
// name.
void PlayerLog::SetPlayerName(const std::string& name)
{
    // The name becomes a file name: only a bare name that is no device will do.
    if (name.empty() || name.size() >= kNameBytes || !platform::IsBareName(name) || name == "." || IsReservedDeviceName(name, true) ||
        name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        m_name = RecordText(1257);
        if (m_name.empty() || !platform::IsBareName(m_name))
            m_name = "Player";
        return;
    }
    m_name = name;
}

std::string PlayerLog::FilePath() const { return platform::JoinPath(m_folder, m_name + ".log"); }

void PlayerLog::SetScenario(const std::string& fileName, int32_t newSeed, uint8_t value1, uint8_t value2)
{
    if (fileName.empty())
        return;
    scenarioFile = fileName;
    seed = newSeed;
    check1 = value1;
    check2 = value2;
}

void PlayerLog::SetScenario(const std::string& fileName, int32_t newSeed)
{
    uint8_t value1 = 251, value2 = 241;
    if (!fileName.empty())
        ComputeScenarioCheck(ScenarioFilePath(fileName.c_str()), &value1, &value2);
    SetScenario(fileName, newSeed, value1, value2);
}

void PlayerLog::ClearScenario()
{
    // SetScenario ignores an empty name, so dropping the choice needs this separate method.
    scenarioFile.clear();
    seed = -1;
    choiceValue = 0;
    choiceEntity = 0;
    check1 = 251;
    check2 = 241;
}

void PlayerLog::SetCampaignFile(const std::string& fileName)
{
    if (!fileName.empty())
        campaignFile = fileName.substr(0, 255);
}

std::vector<uint8_t> PlayerLog::Serialize() const
{
    platform::ByteWriter out;
    out.I32(kVersion);
    out.FixedString(m_name, kNameBytes);
    // Both counts stand before either list, so Parse can check them against the file's size before
    // reading an entry.
    out.U32(static_cast<uint32_t>(results.size()));
    out.U32(static_cast<uint32_t>(campaigns.size()));
    for (const auto& r : results)
        r->Write(out);
    for (const CampaignProgress& c : campaigns) {
        out.FixedString(c.name, 256);
        out.U32(static_cast<uint32_t>(c.states.size()));
        for (const CampaignMissionState& s : c.states)
            WriteMissionState(out, s);
        out.I32(c.reached);
        out.I32(c.selected);
    }
    return std::move(out.Bytes());
}

bool PlayerLog::Parse(const std::vector<uint8_t>& bytes)
{
    platform::ByteReader in(bytes);
    if (in.I32() != kVersion || !in.Ok())
        return false;
    // The stored name is checked for its form only. m_name, and with it the file path, stays as
    // SetPlayerName left it.
    const uint8_t* name = in.Take(kNameBytes);
    // The name field must hold its terminator.
    if (!name || std::find(name, name + kNameBytes, 0) == name + kNameBytes)
        return false;
    const uint32_t resultCount = in.U32();
    const uint32_t campaignCount = in.U32();
    // A result's length is known only to its reader, so its count is bounded at one byte each,
    // while a campaign takes at least 268.
    if (!in.Ok() || resultCount > in.Remaining() || campaignCount > in.Remaining() / kCampaignBytes)
        return false;
    // Entries are gathered in locals and moved to the members after the last check that can fail,
    // so a bad file changes nothing.
    std::vector<std::unique_ptr<MissionResultRecord>> readResults;
    bool resultsUnread = false;
    for (uint32_t i = 0; i < resultCount; ++i) {
        std::unique_ptr<MissionResultRecord> r = resultReader ? resultReader(in) : nullptr;
        if (!r || !in.Ok()) {
            // Without the score keeper's reader the rest of the file cannot be found.
            if (resultReader)
                return false;
            // The campaigns follow the results and cannot be located either. Parse still succeeds,
            // but leaves the campaign list empty.
            resultsUnread = true;
            break;
        }
        readResults.push_back(std::move(r));
    }
    std::vector<CampaignProgress> readCampaigns;
    if (!resultsUnread)
        for (uint32_t i = 0; i < campaignCount; ++i) {
            readCampaigns.emplace_back();
            if (!ReadCampaign(in, readCampaigns.back()))
                return false;
        }
    for (auto& r : readResults)
        results.push_back(std::move(r));
    // The file's campaigns replace those held: a single mission's result reads the file again.
    campaigns = std::move(readCampaigns);
    // Once set, the flag is never cleared: this object refuses every later Write, even after a
    // file that reads completely.
    m_resultsUnread = m_resultsUnread || resultsUnread;
    return true;
}

bool PlayerLog::Read()
{
    // Parse appends to the results, so they are emptied first. Campaigns are replaced only by a
    // successful Parse; a missing or refused file leaves those held.
    results.clear();
    const std::string path = FilePath();
    if (!platform::FileExists(path))
        return true;
    std::vector<uint8_t> bytes;
    // The limit is 64 MiB. A file that cannot be read takes the same path as one that cannot be
    // parsed.
    if (platform::ReadWholeFile(path, bytes, size_t(64) << 20) && Parse(bytes))
        return true;
    if (showMessage)
        showMessage(RecordText(1351), RecordText(45), true);
    // The old record is kept beside the new empty one; an earlier backup is never overwritten.
    std::error_code error;
    const std::string kept = KeepAsBackup(path, &error);
    if (kept.empty())
        DebugPrint("PlayerLog: %s could not be kept as a backup (%s)\n", path.c_str(), error.message().c_str());
    else {
        // Written only once the old file has moved away. It is built by hand as 4 + 32 + 4 + 4 =
        // 44 bytes, because Serialize would include any campaigns still held.
        platform::ByteWriter fresh;
        fresh.I32(kVersion);
        fresh.FixedString(m_name, kNameBytes);
        fresh.U32(0);
        fresh.U32(0);
        platform::WriteWholeFileAtomic(path, fresh.Bytes().data(), fresh.Size());
    }
    return false;
}

std::string KeepAsBackup(const std::string& path, std::error_code* error)
{
    // A hard link takes a name only when it is free, so no earlier backup is lost even to a
    // second game starting at the same moment; where links are not offered, a free name is
    // looked for and the file renamed to it.
    for (int32_t n = 0; n < 1000; ++n) {
        // The first try is ".bak", then ".bak1" up to ".bak999".
        const std::string candidate = path + ".bak" + (n ? std::to_string(n) : std::string());
        std::error_code e;
        std::filesystem::create_hard_link(path, candidate, e);
        if (!e) {
            std::filesystem::remove(path, e);
            if (!e)
                return candidate;
            // Both names refer to the same file here, so taking the new link away loses no data
            // and leaves the original name in place.
            std::filesystem::remove(candidate);
            *error = e;
            return {};
        }
        if (e == std::errc::file_exists)
            continue;
        // Reached when linking failed for a reason other than a taken name. The check is needed
        // because rename can replace an existing target.
        if (std::filesystem::exists(candidate, e))
            continue;
        std::filesystem::rename(path, candidate, e);
        if (!e)
            return candidate;
        *error = e;
        return {};
    }
    *error = std::make_error_code(std::errc::file_exists);
    return {};
}

bool PlayerLog::Write() const
{
    // Refuses without a message, unlike a failed write below.
    if (m_resultsUnread)
        return false;
    const std::vector<uint8_t> bytes = Serialize();
    std::string why;
    if (platform::WriteWholeFileAtomic(FilePath(), bytes.data(), bytes.size(), false, &why))
        return true;
    // The record on disk stays as it was; the player learns that this result was not kept.
    const std::string file = platform::PrintableName(FilePath()), reason = platform::PrintableName(why);
    DebugPrint("PlayerLog: %s not written (%s)\n", file.c_str(), reason.c_str());
    if (showMessage) {
        char text[1024];
        if (!FormatText(text, sizeof text, 1597, "ss", file.c_str(), reason.c_str()))
            std::snprintf(text, sizeof text, "%s: %s", file.c_str(), reason.c_str());
        showMessage(text, RecordText(45), true);
    }
    return false;
}

void PlayerLog::AddMissionResult(std::unique_ptr<MissionResultRecord> finished)
{
    if (!finished)
        return;
    // Reading replaces the campaigns, which would discard progress held in memory, so campaign
    // modes skip it. They need the file's results loaded beforehand, or the write below would drop
    // them.
    if (!IsCampaignMode(gameMode))
        Read();
    if (IsCampaignMode(gameMode) && !campaignName.empty())
        if (CampaignProgress* c = FindCampaign(campaignName)) {
            // After mission 2, state 2 is copied to state 3 and the outcome goes into the copy.
            // State 2 stays as it was, so the mission can be played again from it.
            c->SelectMission(campaignMission);
            c->CopyMissionState(campaignMission + 1);
            if (CampaignMissionState* s = c->Current()) {
                // A platform is lost at 100 damage. The -1 for one not reported leaves its flag
                // alone, and nothing here sets a flag back to alive.
                for (auto& k : s->keyPlayers)
                    if (finished->RecordDamage(k.entityId) >= 100)
                        k.alive = false;
                for (auto& g : s->goals) {
                    bool achieved = false;
                    if (g.missionIndex == campaignMission && finished->GoalAchieved(g.goalId, &achieved))
                        g.achieved = achieved;
                }
            }
            if (finished->Successful()) {
                // A win in mission 2 sets reached to 3, keeps states 0 to 3 and drops stored
                // campaign results from mission 4 on. Without a win, reached does not move.
                c->TruncateAfter(campaignMission + 1);
                ForgetLaterCampaignMissions(campaignFile, campaignMission + 1);
            }
            campaignMission = -1;
        }
    // Among earlier results of the same mission only the best (the earliest of equal best) stays.
    const std::string name = finished->Name();
    // The first pass keeps only scores that beat the best so far: 40, 70, 70, 60 leaves 40 and 70.
    // Starting at 0, it also drops earlier results that score 0 or less.
    int32_t best = 0;
    for (size_t i = 0; i < results.size();) {
        if (platform::EqualsNoCase(results[i]->Name(), name)) {
            const int32_t score = results[i]->Score();
            if (score <= best) {
                results.erase(results.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            best = score;
        }
        ++i;
    }
    bool kept = false;
    // The second pass removes the lower scores met on the way up, here the 40. The index stays put
    // after an erase because the next entry slides into its place.
    for (size_t i = 0; i < results.size();) {
        if (platform::EqualsNoCase(results[i]->Name(), name)) {
            if (!kept && results[i]->Score() == best) {
                kept = true;
            } else {
                results.erase(results.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
    results.push_back(std::move(finished));
    Write();
    // The merged list is dropped even when the write failed, so showing results afterwards takes a
    // new Read.
    results.clear();
    campaignName.clear();
}

CampaignProgress* PlayerLog::AddCampaign(const std::string& name)
{
    campaigns.emplace_back();
    // Leaves one byte spare in the 256-byte name field on file.
    campaigns.back().name = name.substr(0, 255);
    return &campaigns.back();
}

CampaignProgress* PlayerLog::FindCampaign(const std::string& name)
{
    for (CampaignProgress& c : campaigns)
        if (platform::EqualsNoCase(c.name, name))
            return &c;
    return nullptr;
}

void PlayerLog::SelectCampaign(const std::string& name, int32_t missionIndex)
{
    CampaignProgress* c = FindCampaign(name);
    if (!c)
        c = AddCampaign(name);
    // Kept as an index because a pointer would not survive growth of the list.
    currentCampaign = static_cast<int32_t>(c - campaigns.data());
    campaignName = name.substr(0, 255);
    if (missionIndex != -1)
        c->selected = missionIndex;
}

void PlayerLog::ForgetLaterCampaignMissions(const std::string& file, int32_t missionIndex)
{
    if (file.empty() || !platform::IsBareName(file))
        return;
    Campaign campaign;
    const std::string inner = platform::JoinPath(m_folder, "Scenario");
    // The Scenario folder beside the records is preferred; without it the general scenario list
    // folder is used. An unreadable campaign file leaves the results untouched.
    if (!campaign.Read(platform::JoinPath(platform::FolderExists(inner) ? inner : ScenarioListFolder(), file)))
        return;
    // The lower bound of 0 keeps a negative index from becoming a huge unsigned start.
    for (size_t i = static_cast<size_t>(std::max(0, missionIndex + 1)); i < campaign.scenarios.size(); ++i) {
        std::string stem = campaign.scenarios[i].scenario;
        // Cuts at the last dot, so "a.b.c" becomes "a.b"; a name without a dot stays whole.
        stem = stem.substr(0, stem.rfind('.'));
        RemoveCampaignMissionResult(stem);
    }
}

void PlayerLog::RemoveCampaignMissionResult(const std::string& scenarioName)
{
    // The mode test spares a result of the same name that was not played in a campaign.
    std::erase_if(results, [&](const std::unique_ptr<MissionResultRecord>& r) {
        return IsCampaignMode(r->GameMode()) && platform::EqualsNoCase(r->Name(), scenarioName);
    });
}

int32_t GameModeTextId(int32_t mode)
{
    switch (mode) {
    case 0:
    case 3: return 1627;
    case 2:
    case 5: return 1626;
    // Mode 1 and every unlisted value end here, so each result belongs to some heading.
    default: return 1625;
    }
}

std::string PlayerLog::BuildRecordText(int32_t mode) const
{
    char head[512];
    std::snprintf(head, sizeof head, "<FONT=\"fru_plain.bmp\" COLOR=255 0 0>%s %s\n \n \n<end>", RecordText(1624).c_str(), m_name.c_str());
    return head + AppendResultsText(mode);
}

std::string PlayerLog::AppendResultsText(int32_t mode) const
{
    std::string out = "<FONT=\"fru_plain.bmp\" COLOR=255 255 0>" + RecordText(GameModeTextId(mode)) +
                      "\n--------------------------------------\n<end>";
    // The link holds the index in the whole list, not the place within the group: for modes 1, 2,
    // 1 the single missions get links 0 and 2. BuildMissionResultText takes the same index, valid
    // until the list changes.
    for (size_t i = 0; i < results.size(); ++i)
        if (GameModeTextId(results[i]->GameMode()) == GameModeTextId(mode))
            out += "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"" + std::to_string(i) + "\",\"\",\"\">" + results[i]->Name() + "\n<end>";
    return out + "<FONT=\"fru_plain.bmp\" COLOR=255 255 0> \n\n\n<end>";
}

std::string PlayerLog::BuildMissionResultText(int32_t n) const
{
    // Also turns away -1, the value of the back link.
    if (n < 0 || static_cast<size_t>(n) >= results.size() || !results[static_cast<size_t>(n)])
        return {};
    const MissionResultRecord& r = *results[static_cast<size_t>(n)];
    std::string out = r.GoalsText();
    if (out.empty()) {
        // A result that keeps no goal rows: its name and score. Names come from the record file,
        // and the mark-up's own brackets would end the run.
        std::string name = r.Name();
        for (char& c : name)
            if (c == '<' || c == '>')
                c = ' ';
        out = "<FONT=\"fru_plain.bmp\" COLOR=255 255 0>" + name + "\n--------------------------------------\n<end>" +
              "<FONT=\"fru_plain.bmp\" COLOR=228 228 228>" + std::to_string(r.Score()) + "\n<end>";
    }
    out += "<FONT=\"fru_plain.bmp\" COLOR=0 255 0> \n\n<end>";
    out += "<FONT=\"fru_plain.bmp\" COLOR=255 0 0 LINK=\"-1\",\"\",\"\">\n\n" + RecordText(1623) + "\n<end>";
    return out;
}

bool PlayerLog::ShowMissionGoalMessage(int32_t n, int32_t goalId) const
{
    if (n < 0 || static_cast<size_t>(n) >= results.size() || !results[static_cast<size_t>(n)])
        return false;
    std::string caption;
    const std::string text = results[static_cast<size_t>(n)]->GoalMessage(goalId, &caption);
    if (text.empty())
        return false;
    // True tells that the goal has a message, even when no showMessage is set to display it.
    if (showMessage)
        showMessage(text, caption, false);
    return true;
}

PlayerLog* GetPlayerLog() { return g_playerLog.get(); }

void CreatePlayerLog(const std::string& folder)
{
    // A second call keeps the existing object and ignores the new folder.
    if (!g_playerLog) {
        g_playerLog = std::make_unique<PlayerLog>(folder);
        // The game's record speaks through the message box (another version's file, a goal's message).
        g_playerLog->showMessage = [](const std::string& text, const std::string& caption, bool error) {
            ShowMessageBox(text, caption, platform::MB_OK | (error ? platform::MB_ICONERROR : 0u));
        };
    }
}

// Pointers obtained from GetPlayerLog earlier dangle after this; later calls answer null.
void DestroyPlayerLog() { g_playerLog.reset(); }

void LoadPlayerLog()
{
    if (!g_playerLog)
        return;
    // The name must be set first, because Read derives the path from it.
    g_playerLog->SetPlayerName(g_config.PlayerName);
    g_playerLog->Read();
}
