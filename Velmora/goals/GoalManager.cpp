// Filing, evaluating and firing goals.
#include "Velmora/goals/GoalManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "stations/StationPublic.h"

namespace {

// Owns the manager that GetGoalManager hands out. A pointer or reference to it, or to one of its
// goals, is good until the next create or destroy.
std::unique_ptr<GoalManager> g_goalManager;

} // namespace

// Byte layout: size at 0, type at 2, five zero bytes from 3, goal id at 8, value at 12, time at
// 16, so 2 + 1 + 5 + 4 + 4 + 8 = 24. ApplyGoalRecord reads the fields in this order, so the two
// must change together.
void EncodeGoalRecord(int32_t goalId, int32_t value, double time, uint8_t out[kGoalRecordSize])
{
    platform::ByteWriter w;
    w.U16(kGoalRecordSize);
    w.U8(kGoalRecordType);
    w.Zeros(5);
    w.I32(goalId);
    w.I32(value);
    w.F64(time);
    std::memcpy(out, w.Bytes().data(), kGoalRecordSize);
}

GoalManager::GoalManager(GoalServices services) : m_services(std::move(services)) {}

GoalManager::~GoalManager()
{
    if (m_services.stopAudio)
        m_services.stopAudio();
    m_goals.clear(); // the evaluator, declared earlier, outlives the goals' scripts
}

// The group sits behind a unique_ptr, so the returned pointer stays good while the vector grows,
// until RemoveHeldGroup takes the group out. A null group is not stored.
MissionGroup* GoalManager::HoldGroup(std::unique_ptr<MissionGroup> group)
{
    if (!group)
        return nullptr;
    group->heldByGoals = true;
    m_heldGroups.push_back(std::move(group));
    return m_heldGroups.back().get();
}

MissionGroup* GoalManager::FindHeldGroup(int32_t id)
{
    for (auto& g : m_heldGroups)
        if (g->id == id)
            return g.get();
    return nullptr;
}

// Hands the group to the caller, or null when it is not held, for instance because an earlier
// firing already took it. The raw pointer stays comparable during the clean-up below because the
// group is still alive in the local owner.
std::unique_ptr<MissionGroup> GoalManager::RemoveHeldGroup(MissionGroup* group, const MissionGoal& firing)
{
    auto it = std::find_if(m_heldGroups.begin(), m_heldGroups.end(), [group](const auto& g) { return g.get() == group; });
    if (!group || it == m_heldGroups.end())
        return nullptr;
    std::unique_ptr<MissionGroup> taken = std::move(*it);
    m_heldGroups.erase(it);
    for (auto& g : m_goals) {
        // RunConsequences is stepping through the firing goal's own items when it calls this, so
        // that list must not change here.
        if (g.get() == &firing)
            continue;
        // Matches are gathered first and removed afterwards, so the list is not altered while
        // First and Next are stepping through it.
        std::vector<GoalItem*> stale;
        for (GoalItem* item = g->items.First(); item; item = g->items.Next())
            if (item->kind == 0 && item->group == group)
                stale.push_back(item);
        for (GoalItem* item : stale)
            g->items.Remove(item, true);
    }
    return taken;
}

// The bit in goal.lists mirrors membership of the list, and Walk trusts the bit. Nothing here
// checks for duplicates: callers must not file a goal twice in one list.
void GoalManager::File(MissionGoal& goal, List which)
{
    m_lists[which].push_back(&goal);
    goal.lists = static_cast<uint8_t>(goal.lists | 1u << which);
}

// The expression is compiled before filing because UsesBuiltin decides the event lists. The goal
// lives on the heap, so the list pointers and the returned reference survive growth of m_goals.
MissionGoal& GoalManager::AddGoal(ScenarioGoal& from)
{
    auto goal = std::make_unique<MissionGoal>();
    goal->TakeOver(from);
    goal->CompileExpression(m_evaluator);
    MissionGoal& g = *goal;
    m_goals.push_back(std::move(goal));
    if (g.UsesBuiltin(kGoalUserAction) || g.UsesBuiltin(kGoalLaunchedSeals) || g.UsesBuiltin(kGoalLaunchedDSRV) ||
        g.UsesBuiltin(kGoalLaunchedUUV))
        File(g, kUserAction);
    // One condition covers both reasons, so a type 3 goal that also uses the word enters the
    // completion list once.
    if (g.UsesBuiltin(kGoalCompletedGoal) || g.goalType == 3)
        File(g, kCompletion);
    if (g.UsesBuiltin(kGoalCounterDetect) || g.UsesBuiltin(kGoalDetect))
        File(g, kDetection);
    if (g.UsesBuiltin(kGoalAttack))
        File(g, kAttack);
    // Other types get no list from their type; without a filing word such a goal can still be
    // fired by id through TriggerGoalById.
    switch (g.goalType) {
    case 2: File(g, kDamage); break;
    case 3: File(g, kPeriodic); break;
    case 0:
    case 1:
    case 4:
        File(g, kPeriodic);
        if (g.returnToBase)
            File(g, kReturnToBase);
        break;
    default: break;
    }
    return g;
}

// Clears the membership bits together with the list entries, which is how a walk in progress
// learns that the goal has left. The goal itself stays in m_goals, so FindGoal still answers for
// it.
void GoalManager::RemoveGoal(MissionGoal& goal)
{
    for (int i = 0; i < kListCount; ++i) {
        auto& list = m_lists[i];
        auto it = std::find(list.begin(), list.end(), &goal);
        if (it != list.end())
            list.erase(it);
    }
    goal.lists = 0;
}

MissionGoal* GoalManager::FindGoal(int32_t id)
{
    for (auto& g : m_goals)
        if (g->id == id)
            return g.get();
    return nullptr;
}

bool GoalManager::IsGoalTriggered(int32_t id)
{
    const MissionGoal* g = FindGoal(id);
    return g && g->fired;
}

// For the campaign's current mission the live goals decide, even if the campaign remembers
// something else. For another mission the answer is true only when a result is remembered and that
// result is achieved.
bool GoalManager::CompletedGoal(int32_t mission, int32_t goalId)
{
    const bool inCampaign = static_cast<bool>(m_services.campaignGoal);
    if (mission == -1 || (inCampaign && m_services.campaignMission && mission == m_services.campaignMission()))
        return IsGoalTriggered(goalId);
    bool achieved = false;
    return inCampaign && m_services.campaignGoal(mission, goalId, &achieved) && achieved;
}

double GoalManager::GetGoalTriggerTime(int32_t id)
{
    const MissionGoal* g = FindGoal(id);
    return g && g->fired ? g->fireTime : -1.0;
}

// Hooks each goal into its parent's subGoals, which Evaluate requires to have fired before the
// parent. Call it once, after the goals are added: a parent not yet added is not found, and a
// second call appends the children again. A goal naming itself is skipped, as it would wait for
// itself.
void GoalManager::ResolvePrerequisites()
{
    for (auto& g : m_goals) {
        if (g->parentGoalId == -1)
            continue;
        if (MissionGoal* parent = FindGoal(g->parentGoalId); parent && parent != g.get())
            parent->subGoals.push_back(g.get());
    }
}

double GoalManager::Now() const { return m_services.now ? m_services.now() : 0.0; }

double GoalManager::PlatformDamage(int32_t id) const
{
    return m_services.platformDamage ? m_services.platformDamage(id) : 100.0;
}

bool GoalManager::IsDetectionHeldNow(int32_t id) const { return m_services.detectionHeld && m_services.detectionHeld(id); }

// Gathers the entities at most once between two resets of m_viewFresh, and only when a goal gets
// as far as needing them. The reference is to be used at once, since a nested walk may refill the
// vector.
const std::vector<GoalEntityView>& GoalManager::EntityView()
{
    if (!m_viewFresh) {
        m_view.clear();
        if (m_services.entities)
            m_services.entities(m_view);
        m_viewFresh = true;
    }
    return m_view;
}

// On the host of a session the subject is the platform the event names; everywhere else it is the
// own ship, or -1 without one.
GoalEventContext GoalManager::Context(int32_t subjectOnHost)
{
    GoalEventContext c;
    c.manager = this;
    const bool host = m_services.inSession && m_services.inSession() && m_services.isHost && m_services.isHost();
    c.subject = host ? subjectOnHost : (m_services.ownShipId ? m_services.ownShipId() : -1);
    return c;
}

// Each walk goes over a copy of the list as it stood, so a goal that fires (and leaves the list)
// during the walk makes none of the others be skipped; goals that left meanwhile are passed over.
void GoalManager::Walk(List which, const GoalEventContext& base,
                       const std::function<void(MissionGoal&, GoalEventContext&)>& eval)
{
    // Firing can remove or create platforms and start a nested walk. That walk resets the flag
    // too, so the outer one gathers the entities afresh for its next goal.
    m_viewFresh = false;
    // A goal added during the walk is not in the copy and waits for a later walk.
    const std::vector<MissionGoal*> snapshot = m_lists[which];
    for (MissionGoal* g : snapshot) {
        if (!(g->lists & 1u << which))
            continue;
        GoalEventContext c = base;
        c.goal = g;
        eval(*g, c);
    }
}

// A goal without expression text fires as soon as its conditions hold, crediting triggerEntity.
// With text, the script decides whether to fire. The -1.0 makes FireGoal take the current time.
void GoalManager::Run(MissionGoal& goal, GoalEventContext& context)
{
    if (goal.HasExpressionText()) {
        // A text that did not compile never fires.
        if (goal.script)
            goal.script->Run(context);
        return;
    }
    FireGoal(goal, goal.triggerEntity, false, -1.0);
}

void GoalManager::Evaluate(MissionGoal& goal, GoalEventContext& context)
{
    const double timeOfDay = m_services.timeOfDay ? m_services.timeOfDay() : Now();
    // The tests run from cheap to dear: the entity view is not built unless the window is open and
    // the sub-goals have fired.
    if (!goal.InWindow(timeOfDay) || !goal.SubGoalsFired() || !goal.CheckCondition(EntityView()))
        return;
    if (goal.returnToBase) {
        // Meeting the condition only arms this goal. It leaves its other lists, so window and area
        // are not tested again, and waits for the platform in triggerEntity to be removed.
        // Removing before filing also avoids a second entry, since AddGoal may have put it in this
        // list already.
        RemoveGoal(goal);
        File(goal, kReturnToBase);
        return;
    }
    context.subject = goal.triggerEntity;
    Run(goal, context);
}

// Damage equal to the goal's level is enough. There is no area condition here; the attacker
// becomes triggerEntity, so a goal without text credits the attacker.
void GoalManager::EvaluateDamage(MissionGoal& goal, GoalEventContext& context, int32_t damagedId, int32_t attackerId,
                                 int32_t damage)
{
    const double timeOfDay = m_services.timeOfDay ? m_services.timeOfDay() : Now();
    if (!goal.InWindow(timeOfDay) || damagedId != goal.attachedTarget || damage < goal.damage || !goal.SubGoalsFired())
        return;
    goal.triggerEntity = attackerId;
    Run(goal, context);
}

void GoalManager::EvaluateReturn(MissionGoal& goal, GoalEventContext& context, int32_t removedId)
{
    if (removedId != goal.triggerEntity)
        return;
    Run(goal, context);
}

void GoalManager::CheckAreaAndTimeGoals()
{
    GoalEventContext c;
    c.manager = this;
    Walk(kPeriodic, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

void GoalManager::OnPlatformDamage(int32_t damagedId, int32_t attackerId, int32_t damage)
{
    GoalEventContext c;
    c.manager = this;
    Walk(kDamage, c, [&](MissionGoal& g, GoalEventContext& ctx) { EvaluateDamage(g, ctx, damagedId, attackerId, damage); });
}

void GoalManager::OnDetection(int32_t entityId)
{
    GoalEventContext c;
    c.manager = this;
    c.firstId = entityId;
    Walk(kDetection, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

void GoalManager::OnCounterDetection(int32_t a, int32_t b)
{
    GoalEventContext c = Context(a);
    c.firstId = a;
    c.secondId = b;
    Walk(kDetection, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

void GoalManager::OnAttack(int32_t attackerId, int32_t targetId)
{
    GoalEventContext c = Context(targetId);
    c.attackerId = attackerId;
    c.targetId = targetId;
    Walk(kAttack, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

void GoalManager::OnEntityDestroyed(int32_t entityId)
{
    GoalEventContext c = Context(entityId);
    Walk(kReturnToBase, c, [&](MissionGoal& g, GoalEventContext& ctx) { EvaluateReturn(g, ctx, entityId); });
}

void GoalManager::OnUserAction(const _Action& action)
{
    GoalEventContext c = Context(-1);
    c.userAction = &action;
    Walk(kUserAction, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

void GoalManager::EvaluateCompletionGoals()
{
    GoalEventContext c = Context(-1);
    Walk(kCompletion, c, [this](MissionGoal& g, GoalEventContext& ctx) { Evaluate(g, ctx); });
}

// The pair is ordered: (42, -1) does not match (-1, 42).
bool GoalManager::HasDetectionPair(int32_t a, int32_t b) const
{
    return std::find(m_pairs.begin(), m_pairs.end(), std::make_pair(a, b)) != m_pairs.end();
}

void GoalManager::RememberDetectionPair(int32_t a, int32_t b)
{
    if (!HasDetectionPair(a, b))
        m_pairs.emplace_back(a, b);
}

// The event keeps a pointer to the goal, which holds because goals stay in m_goals for the
// manager's life.
void GoalManager::AddGoalEvent(const MissionGoal& goal) { m_events.push_back({&goal, Now(), goal.id}); }

void GoalManager::FireGoal(MissionGoal& goal, int32_t value, bool relayed, double time)
{
    // Inside one walk a goal may be reached again (an expression firing it twice): once only.
    if (goal.fired)
        return;
    goal.fireTime = time >= 0 ? time : Now();
    // Set before anything that can come back here, such as the completion walk below, so a nested
    // firing of the same goal stops at the check above.
    goal.fired = true;
    if (goal.messageType == 0) {
        AddGoalEvent(goal);
    } else if (goal.messageType == 1 && m_services.addMessageLine) {
        const std::string text(goal.description.View());
        m_services.addMessageLine(text.c_str(), 0xffffff);
        if (m_services.gameMode && m_services.gameMode() == 0)
            m_services.addMessageLine("- - - - - - - - - - - - - - - -", 0xffffff);
    }
    // Out of the lists before the completion walk, which would otherwise evaluate this goal again.
    RemoveGoal(goal);
    PlayGoalAudio(goal, true);
    if (m_services.fired)
        m_services.fired(goal, value, goal.fireTime);
    // A relayed firing stops short of consequences, completion goals and sending, so a record from
    // a peer is not echoed back.
    if (!relayed) {
        RunConsequences(goal);
        // May fire further goals recursively. Their records are sent and their score rows written
        // before this goal's own.
        EvaluateCompletionGoals();
        if (m_services.inSession && m_services.inSession() && m_services.sendToAll) {
            uint8_t record[kGoalRecordSize];
            EncodeGoalRecord(goal.id, value, goal.fireTime, record);
            m_services.sendToAll(record, sizeof record);
        }
    }
    if (m_score) {
        GoalResult row;
        row.goalId = goal.id;
        CopyToField(row.name, goal.name);
        row.successText = std::string(goal.successMessage.View());
        row.critical = goal.critical;
        row.points = row.pointsAchieved = goal.points;
        row.credited = value;
        row.fireTime = goal.fireTime;
        m_score->OnGoalFired(row);
    }
}

void GoalManager::RunConsequences(MissionGoal& goal)
{
    const int32_t own = m_services.ownShipId ? m_services.ownShipId() : -1;
    if (goal.goalType == 4 && goal.attachedTarget != -1 && m_services.removePlatform)
        m_services.removePlatform(goal.attachedTarget);
    if (goal.action == 1) {
        for (GoalItem* item = goal.items.First(); item; item = goal.items.Next()) {
            if (item->kind != 0) {
                if (m_services.createPlatform)
                    m_services.createPlatform(item->value, goal.x, goal.y);
                continue;
            }
            // A group never resolved, or already brought in by another goal, does nothing.
            std::unique_ptr<MissionGroup> group = RemoveHeldGroup(item->group, goal);
            // The local owner destroys the group at the end of this pass, so the item must not
            // keep the pointer, and activateGroup must take over what it needs during the call.
            item->group = nullptr;
            if (!group)
                continue;
            if (m_services.activateGroup)
                m_services.activateGroup(*group);
            group->SetActive(true);
        }
        while (goal.items.First())
            goal.items.RemoveCurrent(true);
    } else if (goal.action == 2) {
        // A type 0 goal names its platform in attachedObject, the other types in attachedTarget.
        // The own ship is left alone.
        const int32_t target = goal.goalType != 0 ? goal.attachedTarget : goal.attachedObject;
        if (target != -1 && target != own && m_services.removePlatform)
            m_services.removePlatform(target);
    }
}

// True means the goal exists, not that it fired now: FireGoal ignores one that has already fired.
bool GoalManager::TriggerGoalById(int32_t id, int32_t value, double time)
{
    MissionGoal* g = FindGoal(id);
    if (!g)
        return false;
    FireGoal(*g, value, true, time);
    return true;
}

bool GoalManager::ApplyGoalRecord(const uint8_t* record, size_t size)
{
    platform::ByteReader in(record, size);
    // The length is tested first, then the fields are read in order, which leaves the reader at
    // byte 3 for the skip to the id at byte 8.
    if (size != kGoalRecordSize || in.U16() != kGoalRecordSize || in.U8() != kGoalRecordType)
        return false;
    in.Skip(5);
    const int32_t id = in.I32();
    const int32_t value = in.I32();
    const double time = in.F64();
    if (!in.Ok() || !std::isfinite(time) || !FindGoal(id))
        return false;
    return TriggerGoalById(id, value, time);
}

void GoalManager::PlayGoalAudio(const MissionGoal& goal, bool firing)
{
    // A goal that has fired keeps answering with its firing sound, even when asked with firing
    // false.
    const char* name = firing || goal.fired ? goal.audio : goal.returnAudio;
    if (!name[0])
        return;
    // The name comes from the mission file: a bare name of the sound folders, nothing else.
    if (!platform::IsBareName(name)) {
        DebugPrint("Goal %d: audio \"%s\" is not a bare name; not played\n", goal.id, name);
        return;
    }
    std::string file = name;
    // "alarm" becomes "alarm.wav", while "alarm.ogg" is kept as it is.
    if (file.find('.') == std::string::npos)
        file += ".wav";
    if (m_services.playAudio && !m_services.playAudio(file.c_str()))
        DebugPrint("Goal %d: no audio \"%s\"\n", goal.id, file.c_str());
}

GoalManager* GetGoalManager() { return g_goalManager.get(); }

// The new manager is built before the old one is destroyed, so the old one's stopAudio call comes
// after the new one's constructor.
GoalManager& CreateGoalManager(GoalServices services)
{
    g_goalManager = std::make_unique<GoalManager>(std::move(services));
    return *g_goalManager;
}

void DestroyGoalManager() { g_goalManager.reset(); }
