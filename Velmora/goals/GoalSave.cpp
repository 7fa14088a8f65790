// The goal manager's and the score manager's sections of a running mission's save file. Strings
// are the stream's length-prefixed strings (4-byte length with the terminator, 0 for none).
// Every count and length read back is checked before it is used.
#include <cstring>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/missions/ScenarioSave.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SaveFields.h"

namespace {

// Writes and reads back goal and score state as a fixed sequence of fields, so a Put helper and
// its Get counterpart must change together and keep the same order. Goal ids go out ahead of the
// goal records, which lets the loader create the goals first and then resolve sub-goals, lists and
// events by id. Goals hold groups and groups hold goals, so the record helpers recurse into each
// other under a depth limit. Read errors gather in the reader's ok flag; a goal load that fails
// partway empties the manager, while a failed score load leaves its object unchanged.
constexpr uint32_t kMaxSavedText = 64 * 1024;
constexpr int32_t kMaxSavedGoals = 4096;
constexpr int32_t kMaxGroupMembers = 4096;
// Groups nest inside groups and inside the goals they hold: a saved file deeper than this is bad.
constexpr int kMaxGroupDepth = 16;

// The length counts the terminator: "alarm" is written as 6, five characters and a zero byte. An
// empty text is just the length 0, so it reads back the same as no text.
void PutGoalSaveString(SaveOut& out, std::string_view text)
{
    if (text.empty()) {
        out.I32(0);
        return;
    }
    // One byte is kept back for the terminator, so the longest text is 65535 characters with a
    // stored length of 65536, exactly the default limit the reader accepts.
    const std::string_view cut = text.substr(0, kMaxSavedText - 1);
    out.I32(static_cast<int32_t>(cut.size() + 1));
    out.Bytes(cut.data(), cut.size());
    out.U8(0);
}

// A zero or negative length gives an empty string without marking an error; a length above the
// limit marks the stream bad. Callers therefore have to look at in.ok, not at the returned text.
std::string GetGoalSaveString(SaveIn& in, uint32_t limit = kMaxSavedText)
{
    const int32_t n = in.I32();
    if (!in.ok || n <= 0)
        return "";
    // n is positive by now, so the cast cannot wrap. The test comes before the allocation, so a
    // corrupt length cannot ask for gigabytes.
    if (static_cast<uint32_t>(n) > limit) {
        in.ok = false;
        return "";
    }
    std::string text(static_cast<size_t>(n), '\0');
    in.Bytes(text.data(), text.size());
    // Cuts at the first zero byte, which drops the stored terminator and anything after an earlier
    // zero.
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

// A 16-bit flag goes ahead of the string, and an empty text stops at the flag with no length after
// it. "Held" takes 2 + 4 + 5 = 11 bytes, an empty text 2.
void PutGoalFlaggedText(SaveOut& out, const std::string& text)
{
    out.U16(text.empty() ? 0 : 1);
    if (!text.empty())
        PutGoalSaveString(out, text);
}

std::string GetGoalFlaggedText(SaveIn& in) { return in.Flag() ? GetGoalSaveString(in) : std::string(); }

// Declared early because goal and group records call each other: a goal's item can hold a group,
// and a group's member can be a goal.
void PutGroupRecord(SaveOut& out, const MissionGroup& group, int depth);

// The item flag word: 1 before a record, -1 without one.
void PutRecordFlag(SaveOut& out, bool present) { out.I16(present ? 1 : -1); }

// Sub-goals come as a separate argument because they exist for the manager's own goals; a goal
// held by a group is written with an empty list. depth is 0 for the manager's goals and grows by
// one at each step into a group or a held goal.
void PutSavedGoal(SaveOut& out, const Goal& g, const std::vector<MissionGoal*>& subGoals, int depth)
{
    PutGoalSaveString(out, g.name);
    out.U8(g.fired ? 1 : 0);
    out.I32(g.id);
    out.I32(g.triggerEntity);
    out.I32(g.driveableHullId);
    out.F64(g.fireTime);
    out.F64(g.startTime);
    out.F64(g.endTime);
    out.I32(g.goalType);
    for (int32_t v : {g.side, g.country, g.classRecord, g.ship, g.attachedObject})
        out.I32(v);
    for (int32_t v : g.reserved1)
        out.I32(v);
    out.I32(g.attachedTarget);
    out.I32(g.returnToBase);
    for (double v : {g.x, g.y, g.minDepth, g.maxDepth, g.radius})
        out.F64(v);
    out.Zeros(16);
    out.I32(g.maxSpeed);
    out.I32(0);
    out.I32(g.points);
    out.I32(g.damage);
    out.U8(g.critical ? 1 : 0);
    out.I32(g.messageType);
    // Sub-goals are stored as ids only. They can be resolved while records are still being read
    // because the loader has created all the manager's goals by then.
    out.I32(static_cast<int32_t>(subGoals.size()));
    for (const MissionGoal* s : subGoals)
        out.I32(s->id);
    out.Marker();
    out.I32(0);
    out.I32(g.parentGoalId);
    PutGoalSaveString(out, g.expression.View());
    out.I32(g.action);
    // Items: platforms to create keep their record; a held group travels whole with each goal
    // that holds it.
    auto& items = const_cast<Goal&>(g).items;
    // The list is walked twice because the count has to stand before the items.
    int32_t itemCount = 0;
    for (GoalItem* item = items.First(); item; item = items.Next())
        ++itemCount;
    out.I32(itemCount);
    for (GoalItem* item = items.First(); item; item = items.Next()) {
        // The first word doubles as the kind. A kind 0 item with value 7 is written as 0, 7;
        // another item with value 12 and id 3 as 12, 3. The reader tells them apart by whether the
        // first word is 0.
        out.I32(item->kind == 0 ? 0 : item->value);
        out.I32(item->kind == 0 ? item->value : item->id);
        // At the depth limit the group is left out and flagged -1, so the writer never produces a
        // record at depth 17, which the reader would refuse.
        const bool group = item->kind == 0 && item->group && depth < kMaxGroupDepth;
        PutRecordFlag(out, group);
        if (group)
            PutGroupRecord(out, *item->group, depth + 1);
        out.Marker();
    }
    out.Marker();
    for (std::string_view text : {std::string_view(g.audio), std::string_view(g.returnAudio), g.description.View(),
                                  g.returnMessage.View(), g.failureMessage.View(), g.successMessage.View()})
        PutGoalSaveString(out, text);
    out.Marker();
}

void PutGroupRecord(SaveOut& out, const MissionGroup& group, int depth)
{
    for (int32_t v : {group.id, group.parent, group.minimum, group.maximum, group.probability, group.extra})
        out.I32(v);
    out.U8(group.active ? 1 : 0);
    out.U8(group.heldByGoals ? 1 : 0);
    out.Marker();
    // The count covers all members, including those whose record is left out, since each still
    // writes its kind, weight, flags and markers.
    out.I32(static_cast<int32_t>(group.members.size()));
    for (const auto& m : group.members) {
        out.I32(m->kind);
        out.I32(m->weight);
        out.U8(m->activated ? 1 : 0);
        out.U8(m->kind == GroupMember::kSubgroup ? 1 : 0);
        out.Marker();
        switch (m->kind) {
        case GroupMember::kSubgroup: {
            const bool present = m->group && depth < kMaxGroupDepth;
            PutRecordFlag(out, present);
            if (present)
                PutGroupRecord(out, *m->group, depth + 1);
            out.Marker();
            break;
        }
        case GroupMember::kEntity:
            PutRecordFlag(out, m->entity != nullptr);
            if (m->entity)
                SaveScenarioEntity(out.Stream(), *m->entity);
            out.Marker();
            out.I32(0); // a member's air stations stay with its entity's carrier
            out.Marker();
            break;
        case GroupMember::kGoal: {
            const bool present = m->goal && depth < kMaxGroupDepth;
            PutRecordFlag(out, present);
            if (present) {
                // A held goal is the common goal record followed by a scenario tail; the loader
                // has to read the two in this order.
                PutSavedGoal(out, *m->goal, {}, depth + 1);
                SaveScenarioGoalTail(out.Stream(), *m->goal);
            }
            out.Marker();
            break;
        }
        }
    }
    out.Marker();
}

// 1 before a record, -1 without; anything else is a bad file.
bool GetRecordFlag(SaveIn& in)
{
    // Requiring exactly 1 or -1 also catches a reader that has lost its place, since a stray 0 or
    // other value marks the stream bad instead of passing as "no record".
    const int16_t flag = in.I16();
    if (flag != 1 && flag != -1)
        in.ok = false;
    return in.ok && flag == 1;
}

bool GetSavedGoal(SaveIn& in, Goal& g, GoalManager& manager, std::vector<MissionGoal*>* subGoals, int depth);

// Returns null on any error, and the partly read group is freed with its unique_ptr. The caller
// must still test in.ok, because goals nested inside may already have handed groups to the
// manager.
std::unique_ptr<MissionGroup> GetGroupRecord(SaveIn& in, GoalManager& manager, int depth)
{
    // Checked before anything is read, so a crafted chain of nested groups cannot exhaust the
    // stack. Depth 16 is still accepted, which matches the deepest record the writer makes.
    if (depth > kMaxGroupDepth) {
        in.ok = false;
        return nullptr;
    }
    auto group = std::make_unique<MissionGroup>();
    for (int32_t* v : {&group->id, &group->parent, &group->minimum, &group->maximum, &group->probability, &group->extra})
        *v = in.I32();
    group->active = in.U8() != 0;
    group->heldByGoals = in.U8() != 0;
    in.Marker();
    const int32_t count = in.Count(kMaxGroupMembers);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        const int32_t kind = in.I32();
        // The range test comes before the cast to the enum, so the switch below only meets kinds
        // it has a case for.
        if (kind < GroupMember::kEntity || kind > GroupMember::kGoal) {
            in.ok = false;
            break;
        }
        auto m = std::make_unique<GroupMember>();
        m->kind = static_cast<GroupMember::Kind>(kind);
        m->weight = in.I32();
        m->activated = in.U8() != 0;
        in.U8(); // is-subgroup: follows from the kind
        in.Marker();
        // The flag is read once here for all three kinds, because the writer puts it first in each
        // branch.
        const bool present = GetRecordFlag(in);
        switch (m->kind) {
        case GroupMember::kSubgroup:
            if (present)
                m->group = GetGroupRecord(in, manager, depth + 1);
            in.Marker();
            break;
        case GroupMember::kEntity: {
            if (present) {
                m->entity = std::make_unique<ScenarioEntity>();
                if (!RestoreScenarioEntity(in.Stream(), *m->entity))
                    in.ok = false;
            }
            in.Marker();
            // Save writes a count of 0 here. If a file does hold stations they are read and
            // dropped, which keeps the stream in step for the next marker.
            const int32_t stations = in.Count(kMaxGroupMembers);
            for (int32_t s = 0; s < stations && in.ok; ++s) {
                ScenarioAirStation station;
                if (!RestoreScenarioAirStation(in.Stream(), station))
                    in.ok = false;
            }
            in.Marker();
            break;
        }
        case GroupMember::kGoal:
            if (present) {
                m->goal = std::make_unique<ScenarioGoal>();
                // Null is passed for the sub-goal list: any ids in the record are still consumed
                // but not kept.
                if (!GetSavedGoal(in, *m->goal, manager, nullptr, depth + 1) ||
                    !RestoreScenarioGoalTail(in.Stream(), *m->goal))
                    in.ok = false;
            }
            in.Marker();
            break;
        }
        group->members.push_back(std::move(m));
    }
    in.Marker();
    if (!in.ok)
        return nullptr;
    return group;
}

// Fills g in the order PutSavedGoal wrote it. Returning in.ok at the end covers all plain field
// reads, so they need no test of their own; g may be partly filled when the result is false.
bool GetSavedGoal(SaveIn& in, Goal& g, GoalManager& manager, std::vector<MissionGoal*>* subGoals, int depth)
{
    CopyToField(g.name, GetGoalSaveString(in, 4096));
    g.fired = in.U8() != 0;
    g.id = in.I32();
    g.triggerEntity = in.I32();
    g.driveableHullId = in.I32();
    g.fireTime = in.Finite();
    g.startTime = in.Finite();
    g.endTime = in.Finite();
    g.goalType = in.I32();
    for (int32_t* v : {&g.side, &g.country, &g.classRecord, &g.ship, &g.attachedObject})
        *v = in.I32();
    for (int32_t& v : g.reserved1)
        v = in.I32();
    g.attachedTarget = in.I32();
    g.returnToBase = in.I32();
    for (double* v : {&g.x, &g.y, &g.minDepth, &g.maxDepth, &g.radius})
        *v = in.Finite();
    in.Skip(16);
    g.maxSpeed = in.I32();
    in.I32();
    g.points = in.I32();
    g.damage = in.I32();
    g.critical = in.U8() != 0;
    g.messageType = in.I32();
    const int32_t subs = in.Count(kMaxSavedGoals);
    for (int32_t i = 0; i < subs && in.ok; ++i) {
        // An id that matches no goal is skipped without failing the load, unlike the lists and
        // events, where an unknown id is refused.
        MissionGoal* s = manager.FindGoal(in.I32());
        if (s && subGoals)
            subGoals->push_back(s);
    }
    in.Marker();
    in.I32();
    g.parentGoalId = in.I32();
    g.expression.Set(GetGoalSaveString(in));
    g.action = in.I32();
    const int32_t items = in.Count(kMaxSavedGoals);
    for (int32_t i = 0; i < items && in.ok; ++i) {
        auto item = std::make_unique<GoalItem>();
        // The two reads happen left to right, because each declarator in a declaration is
        // completed before the next.
        const int32_t kind = in.I32(), id = in.I32();
        item->kind = kind == 0 ? 0 : 1;
        // Undoes the writer's packing: 0, 7 becomes kind 0 with value 7, and 12, 3 becomes kind 1
        // with value 12 and id 3.
        item->value = kind == 0 ? id : kind;
        item->id = kind == 0 ? 0 : id;
        if (GetRecordFlag(in)) {
            std::unique_ptr<MissionGroup> group = GetGroupRecord(in, manager, depth + 1);
            if (group && item->kind == 0) {
                // Every goal holding a group carries a copy: the first read is the one held.
                item->group = manager.FindHeldGroup(group->id);
                // Goals that shared a group before saving share one object again: a later copy
                // with the same id is read in full to advance the stream, then freed at the end of
                // this block.
                if (!item->group)
                    item->group = manager.HoldGroup(std::move(group));
            } else if (group) {
                // Only kind 0 items may carry a group, so a record on another item means a bad
                // file.
                in.ok = false;
            }
        }
        in.Marker();
        g.items.Append(item.release());
    }
    in.Marker();
    CopyToField(g.audio, GetGoalSaveString(in, 4096));
    CopyToField(g.returnAudio, GetGoalSaveString(in, 4096));
    for (TextBuffer* t : {&g.description, &g.returnMessage, &g.failureMessage, &g.successMessage})
        t->Set(GetGoalSaveString(in));
    in.Marker();
    return in.ok;
}

} // namespace

// The order is ids, records, lists, events, detection pairs, with a marker closing each part.
// LoadSections depends on it.
bool GoalManager::Save(SaveStreamInterface& stream) const
{
    SaveOut out(stream);
    out.I32(static_cast<int32_t>(m_goals.size()));
    for (const auto& g : m_goals)
        out.I32(g->id);
    out.Marker();
    for (const auto& g : m_goals) {
        // The id stands ahead of the record, which holds it too, so the loader can find the goal
        // object before filling it.
        out.I32(g->id);
        PutSavedGoal(out, *g, g->subGoals, 0);
    }
    out.Marker();
    for (const List which : {kUserAction, kPeriodic, kCompletion, kDamage, kReturnToBase, kDetection, kAttack}) {
        out.I32(static_cast<int32_t>(m_lists[which].size()));
        for (const MissionGoal* g : m_lists[which])
            out.I32(g->id);
        out.Marker();
    }
    out.I32(static_cast<int32_t>(m_events.size()));
    for (const FiredGoalEvent& e : m_events) {
        out.I32(e.goalId);
        out.F64(e.time);
    }
    out.Marker();
    out.I32(static_cast<int32_t>(m_pairs.size()));
    for (const auto& [a, b] : m_pairs) {
        out.I32(a);
        out.I32(b);
    }
    out.Marker();
    return out.ok;
}

bool GoalManager::Load(SaveStreamInterface& stream)
{
    if (!m_goals.empty())
        return false; // goals of a running mission are never mixed with saved ones
    if (LoadSections(stream))
        return true;
    // A half-read section would leave goals without their data or lists: nothing stays.
    m_goals.clear();
    for (auto& list : m_lists)
        list.clear();
    m_events.clear();
    m_pairs.clear();
    m_heldGroups.clear();
    m_viewFresh = false;
    return false;
}

// May return false with goals, lists and held groups half built; Load does the clearing, so this
// should not be called without it.
bool GoalManager::LoadSections(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    const int32_t count = in.Count(kMaxSavedGoals);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        auto g = std::make_unique<MissionGoal>();
        g->id = in.I32();
        // Tested before the new goal is added, otherwise it would find itself.
        if (FindGoal(g->id))
            return false; // two goals under one id: the second could never be found
        m_goals.push_back(std::move(g));
    }
    in.Marker();
    for (int32_t i = 0; i < count && in.ok; ++i) {
        MissionGoal* g = FindGoal(in.I32());
        if (!g || !GetSavedGoal(in, *g, *this, &g->subGoals, 0))
            return false;
        // The compiled script is not in the file, so it is rebuilt from the expression text just
        // read.
        g->CompileExpression(m_evaluator);
    }
    in.Marker();
    for (const List which : {kUserAction, kPeriodic, kCompletion, kDamage, kReturnToBase, kDetection, kAttack}) {
        const int32_t n = in.Count(kMaxSavedGoals);
        for (int32_t i = 0; i < n && in.ok; ++i) {
            MissionGoal* g = FindGoal(in.I32());
            // Each list has its own bit in the goal's mask, and a bit already set means the goal
            // would be filed twice in one list. The shift binds tighter than the &, so this tests
            // bit number which.
            if (!g || (g->lists & 1u << which))
                return false;
            File(*g, which);
        }
        in.Marker();
    }
    const int32_t events = in.Count(1 << 20);
    for (int32_t i = 0; i < events && in.ok; ++i) {
        const int32_t id = in.I32();
        const double time = in.Finite();
        MissionGoal* g = FindGoal(id);
        if (!g)
            return false;
        m_events.push_back({g, time, id});
    }
    in.Marker();
    const int32_t pairs = in.Count(1 << 20);
    for (int32_t i = 0; i < pairs && in.ok; ++i) {
        // Read into named variables first: as arguments of one call the two reads could run in
        // either order and swap the pair.
        const int32_t a = in.I32(), b = in.I32();
        m_pairs.emplace_back(a, b);
    }
    in.Marker();
    return in.ok;
}

bool ScoreManager::Save(SaveStreamInterface& stream) const
{
    SaveOut out(stream);
    PutGoalSaveString(out, m_scenarioName);
    out.I32(gameMode);
    out.I32(static_cast<int32_t>(m_damage.size()));
    for (const DamageReport& r : m_damage)
        WriteDamageReportFields(out, r);
    out.Marker();
    out.I32(static_cast<int32_t>(m_goals.size()));
    for (const GoalResult& g : m_goals) {
        out.I32(g.goalId);
        // The name goes out as its whole fixed array with no length, so changing the array's size
        // changes the file layout.
        out.Bytes(g.name, sizeof g.name);
        PutGoalFlaggedText(out, g.successText);
        PutGoalFlaggedText(out, g.failureText);
        out.U8(g.critical ? 1 : 0);
        out.U8(g.achieved ? 1 : 0);
        out.I32(g.points);
        out.I32(g.pointsAchieved);
        out.I32(g.credited);
        for (int32_t v : {g.sideFilter, g.countryFilter, g.classFilter, g.shipFilter, g.attachedObject})
            out.I32(v);
        out.F64(g.fireTime);
        out.I32(g.attachedTarget);
    }
    out.Marker();
    out.F64(missionTime);
    PutGoalSaveString(out, ShipName(localPlayerId));
    out.I32(localPlayerId);
    out.I32(campaignMission);
    out.I32(campaignCount);
    PutGoalSaveString(out, campaignName);
    return out.ok;
}

// Everything is read into a local manager and moved over at the end, so a failed load leaves the
// current scores untouched.
bool ScoreManager::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    ScoreManager m;
    m.SetScenarioName(GetGoalSaveString(in, 4096).c_str());
    m.gameMode = in.I32();
    const int32_t reports = in.Count(static_cast<int32_t>(kMaxRows));
    for (int32_t i = 0; i < reports && in.ok; ++i)
        m.m_damage.push_back(ReadDamageReportFields(in));
    in.Marker();
    const int32_t goals = in.Count(static_cast<int32_t>(kMaxRows));
    for (int32_t i = 0; i < goals && in.ok; ++i) {
        GoalResult g;
        g.goalId = in.I32();
        in.Bytes(g.name, sizeof g.name);
        // The name came in as raw bytes and may lack a terminator, so the last byte is forced to
        // zero.
        g.name[sizeof g.name - 1] = 0;
        g.successText = GetGoalFlaggedText(in);
        g.failureText = GetGoalFlaggedText(in);
        g.critical = in.U8() != 0;
        g.achieved = in.U8() != 0;
        g.points = in.I32();
        g.pointsAchieved = in.I32();
        g.credited = in.I32();
        for (int32_t* v : {&g.sideFilter, &g.countryFilter, &g.classFilter, &g.shipFilter, &g.attachedObject})
            *v = in.I32();
        g.fireTime = in.Finite();
        g.attachedTarget = in.I32();
        m.m_goals.push_back(g);
    }
    in.Marker();
    m.missionTime = in.Finite();
    GetGoalSaveString(in, 4096); // the ship name: rebuilt from the reports
    m.localPlayerId = in.I32();
    m.campaignMission = in.I32();
    m.campaignCount = in.I32();
    m.campaignName = GetGoalSaveString(in, 4096).substr(0, 255);
    if (!in.ok)
        return false;
    // names is not part of the saved section, so the current value is carried over before the move
    // replaces the whole object.
    m.names = names;
    *this = std::move(m);
    return true;
}
