// The score manager's binary record in the player's record file, little-endian, field by field.
// The goal rows' two text pointers are written as zero and ignored on reading.
#include <cstring>

#include "Velmora/goals/ScoreManager.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "platform/ByteIO.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// A count from the file, refused when above the limit or when its records cannot fit.
bool ReadRecordCount(ByteReader& in, size_t recordSize, size_t* out)
{
    const int32_t n = in.I32();
    // The order matters: a negative count is refused before the cast would make it huge, and the
    // row limit comes before the multiplication, so the product stays small (4096 goal rows are
    // 1,343,488 bytes). Callers can then read that many fixed-size rows without running out of
    // data.
    if (!in.Ok() || n < 0 || static_cast<size_t>(n) > ScoreManager::kMaxRows ||
        static_cast<size_t>(n) * recordSize > in.Remaining())
        return false;
    *out = static_cast<size_t>(n);
    return true;
}

// A text of the length a row gave; 0 or less is none.
bool ReadRecordText(ByteReader& in, int32_t length, std::string& out)
{
    out.clear();
    if (length <= 0)
        return true;
    // Both limits are tested before the resize, so a damaged length cannot cause a large
    // allocation.
    if (static_cast<size_t>(length) > ScoreManager::kMaxText || static_cast<size_t>(length) > in.Remaining())
        return false;
    out.resize(static_cast<size_t>(length));
    return in.Bytes(out.data(), out.size());
}

} // namespace

// ReadScoreRecord reads these fields in the same order and widths, so a change here needs the same
// change there. The header is 256 + 4 + 8 + 256 + 3 * 4 + 256 = 792 bytes, followed by players,
// reports and goals, each list with its count in front.
std::vector<uint8_t> WriteScoreRecord(const ScoreManager& m)
{
    ByteWriter o;
    // Players() and DamageReports() exist only as non-const accessors; nothing is modified through
    // this reference.
    auto& sm = const_cast<ScoreManager&>(m);
    o.FixedString(m.ScenarioName(), 256);
    o.I32(m.gameMode);
    o.F64(m.missionTime);
    o.FixedString(m.ShipName(m.localPlayerId), 256);
    o.I32(m.localPlayerId);
    o.I32(m.campaignMission);
    o.I32(m.campaignCount);
    o.FixedString(m.campaignName, 256);
    o.I32(static_cast<int32_t>(sm.Players().size()));
    for (const PlayerRow& p : sm.Players()) {
        o.FixedString(p.name, 256);
        o.I32(p.playerId);
        o.I32(p.shipRecord);
        o.I32(p.side);
    }
    o.I32(static_cast<int32_t>(sm.DamageReports().size()));
    for (const DamageReport& r : sm.DamageReports())
        WriteDamageReportFields(o, r);
    o.I32(static_cast<int32_t>(m.GoalResults().size()));
    for (const GoalResult& g : m.GoalResults()) {
        // Cut to the length the reader accepts. One longer text would make ReadScoreRecord refuse
        // the whole record.
        const std::string success = g.successText.substr(0, ScoreManager::kMaxText);
        const std::string failure = g.failureText.substr(0, ScoreManager::kMaxText);
        o.I32(g.goalId);
        o.FixedString(g.name, 256);
        // Each length follows the zero word of its text, success first. The fixed part of the row
        // adds up to GoalResult::kSize, 328 bytes, which the reader's count check relies on.
        o.I32(0);
        o.I32(static_cast<int32_t>(success.size()));
        o.I32(0);
        o.I32(static_cast<int32_t>(failure.size()));
        o.U8(g.critical ? 1 : 0);
        o.U8(g.achieved ? 1 : 0);
        // Fills the two flag bytes up to a full word.
        o.Zeros(2);
        o.I32(g.points);
        o.I32(g.pointsAchieved);
        o.I32(g.credited);
        o.I32(g.sideFilter);
        o.I32(g.countryFilter);
        o.I32(g.classFilter);
        o.I32(g.shipFilter);
        o.I32(g.attachedObject);
        o.F64(g.fireTime);
        o.I32(g.attachedTarget);
        o.I32(0);
        // The texts come in the opposite order to their lengths, failure before success, directly
        // after their own row.
        o.Raw(failure.data(), failure.size());
        o.Raw(success.data(), success.size());
    }
    return o.Bytes();
}

bool ReadScoreRecord(ScoreManager& manager, const uint8_t* data, size_t size, size_t* used)
{
    if (!data)
        return false;
    ByteReader in(data, size);
    // Everything is read into a local manager, so each early return leaves the caller's manager
    // untouched.
    ScoreManager m;
    m.SetStoredScenarioName(in.FixedString(256).c_str());
    m.gameMode = in.I32();
    m.missionTime = in.F64();
    in.Skip(256); // the ship name: rebuilt from the reports
    m.localPlayerId = in.I32();
    m.campaignMission = in.I32();
    m.campaignCount = in.I32();
    m.campaignName = in.FixedString(256);
    size_t n = 0;
    // The header reads above are not checked one by one; the test of in.Ok() inside this call is
    // the first to catch a record that ends within them.
    if (!ReadRecordCount(in, PlayerRow::kSize, &n))
        return false;
    for (size_t i = 0; i < n; ++i) {
        PlayerRow p;
        CopyToField(p.name, in.FixedString(sizeof p.name));
        p.playerId = in.I32();
        p.shipRecord = in.I32();
        p.side = in.I32();
        m.Players().push_back(p);
    }
    if (!ReadRecordCount(in, DamageReport::kSize, &n))
        return false;
    for (size_t i = 0; i < n; ++i)
        m.AddDamageReport(ReadDamageReportFields(in));
    if (!ReadRecordCount(in, GoalResult::kSize, &n))
        return false;
    // Unlike the two loops above, this one tests in.Ok() on each pass: the count check covers only
    // the fixed rows, and the texts between them use up further bytes.
    for (size_t i = 0; i < n && in.Ok(); ++i) {
        GoalResult g;
        g.goalId = in.I32();
        CopyToField(g.name, in.FixedString(sizeof g.name));
        in.I32();
        const int32_t successLength = in.I32();
        in.I32();
        const int32_t failureLength = in.I32();
        g.critical = in.U8() != 0;
        g.achieved = in.U8() != 0;
        in.U8();
        in.U8();
        g.points = in.I32();
        g.pointsAchieved = in.I32();
        g.credited = in.I32();
        g.sideFilter = in.I32();
        g.countryFilter = in.I32();
        g.classFilter = in.I32();
        g.shipFilter = in.I32();
        g.attachedObject = in.I32();
        g.fireTime = in.F64();
        g.attachedTarget = in.I32();
        in.I32();
        // Both texts must be taken before the next row, which starts right behind them. The
        // lengths are swapped here to match the order in which the texts were written.
        if (!ReadRecordText(in, failureLength, g.failureText) || !ReadRecordText(in, successLength, g.successText))
            return false;
        m.AddGoalResult(g);
    }
    if (!in.Ok())
        return false;
    // The names source is not part of the record, so it is carried over; otherwise the assignment
    // below would reset it to null.
    m.names = manager.names;
    manager = std::move(m);
    // Bytes after the record are not an error. The position tells the caller where to go on
    // reading.
    if (used)
        *used = in.Position();
    return true;
}
