// The running goal's conditions: window, sub-goals and the area tests.
#include "Velmora/goals/MissionGoal.h"

#include <cstring>

#include "Velmora/shell/DebugPrint.h"

// Holds a running goal's data and answers whether its conditions are met now. TakeOver drains a
// scenario goal into this one, and CompileExpression then turns the text it brought into a script.
// CheckCondition works on a snapshot of platforms: it either looks for the one attached platform
// or hands over to AreaScan, and both end in Qualifies for distance, speed and depth. A platform
// that passes leaves its id in triggerEntity. The time window and the sub-goals are separate tests
// that CheckCondition does not consult, so the caller has to combine them.
void MissionGoal::TakeOver(ScenarioGoal& from)
{
    std::memcpy(name, from.name, sizeof name);
    fired = from.fired;
    id = from.id;
    triggerEntity = from.triggerEntity;
    driveableHullId = from.driveableHullId;
    fireTime = from.fireTime;
    startTime = from.startTime;
    endTime = from.endTime;
    goalType = from.goalType;
    side = from.side;
    country = from.country;
    classRecord = from.classRecord;
    ship = from.ship;
    attachedObject = from.attachedObject;
    std::memcpy(reserved1, from.reserved1, sizeof reserved1);
    attachedTarget = from.attachedTarget;
    returnToBase = from.returnToBase;
    x = from.x;
    y = from.y;
    minDepth = from.minDepth;
    maxDepth = from.maxDepth;
    radius = from.radius;
    maxSpeed = from.maxSpeed;
    points = from.points;
    damage = from.damage;
    critical = from.critical;
    parentGoalId = from.parentGoalId;
    action = from.action;
    std::memcpy(audio, from.audio, sizeof audio);
    std::memcpy(returnAudio, from.returnAudio, sizeof returnAudio);
    messageType = from.messageType;
    // The two arrays pair up by index, so a text added to one must stand at the same place in the
    // other and the loop count must grow with them.
    TextBuffer* mine[] = {&expression, &description, &returnMessage, &failureMessage, &successMessage};
    TextBuffer* theirs[] = {&from.expression, &from.description, &from.returnMessage, &from.failureMessage,
                            &from.successMessage};
    for (size_t i = 0; i < 5; ++i) {
        mine[i]->CopyFrom(*theirs[i]);
        theirs[i]->Clear();
    }
    for (GoalItem* item = from.items.First(); item; item = from.items.Next())
        items.Append(new GoalItem(*item));
    // First() is called again before each removal because RemoveCurrent acts on the list's current
    // item; the loop ends when the list is empty.
    while (from.items.First())
        from.items.RemoveCurrent(true);
}

void MissionGoal::CompileExpression(GoalExpression& evaluator)
{
    if (expression.Empty())
        return;
    const std::string text(expression.View());
    GoalCompileResult r = evaluator.Compile(name, text.c_str());
    if (!r.script) {
        compileError = r.error;
        DebugPrint("Goal %d \"%s\": %d:%d %s; it never fires\n", id, name, r.line, r.column, r.error.c_str());
        return;
    }
    script = r.script;
    outerWords = std::move(r.outerWords);
}

bool MissionGoal::UsesBuiltin(int index) const
{
    const char* word = GetGoalFunctionName(index);
    if (!script || !word)
        return false;
    for (const std::string& w : outerWords)
        if (w == word)
            return true;
    return false;
}

// A goal without sub-goals passes, as there is nothing left to wait for.
bool MissionGoal::SubGoalsFired() const
{
    for (const MissionGoal* g : subGoals)
        if (!g->fired)
            return false;
    return true;
}

// Both ends count: with 3600 to 7200, a time of 7200 passes and 7201 does not. A start later than
// the end matches no time.
bool MissionGoal::InWindow(double timeOfDay) const
{
    if (startTime == 0 && endTime == 0)
        return true;
    return startTime <= timeOfDay && timeOfDay <= endTime;
}

// Metres become yards, then feet. For type 1 the length is taken off first: z = -100 with length
// 10 gives -110 * 1.0936 * 3, about -360.9.
double GoalDepthFeet(const GoalEntityView& e)
{
    double d = e.z;
    if (e.platformType == 1)
        d -= e.length;
    return d * 1.0936 * 3.0;
}

bool MissionGoal::Qualifies(const GoalEntityView& e, double cx, double cy) const
{
    const double dx = e.x - cx, dy = e.y - cy;
    // A platform exactly on the radius is outside, and a radius of 0 lets none through.
    if (!(dx * dx + dy * dy < radius * radius))
        return false;
    if (maxSpeed != -1 && !(maxSpeed > e.knots))
        return false;
    // Limits are positive feet while d is negative below the surface, hence the sign change. With
    // limits 50 and 300, d must lie between -300 and -50; -1 switches a limit off.
    if (minDepth != -1.0 || maxDepth != -1.0) {
        const double d = GoalDepthFeet(e);
        if (minDepth != -1.0 && !(d <= -minDepth))
            return false;
        if (maxDepth != -1.0 && !(d >= -maxDepth))
            return false;
    }
    return true;
}

bool MissionGoal::CheckCondition(const std::vector<GoalEntityView>& entities)
{
    // Type 3 passes without a platform, so triggerEntity keeps its earlier value.
    if (goalType == 3)
        return true;
    if (goalType == 1 || goalType == 4 || (attachedObject == -1 && attachedTarget == -1))
        return AreaScan(entities);
    if (goalType == 0 && attachedObject != -1) {
        for (const GoalEntityView& e : entities) {
            if (e.id != attachedObject)
                continue;
            if (e.highlighted || !Qualifies(e, x, y))
                return false;
            triggerEntity = e.id;
            return true;
        }
    }
    return false;
}

bool MissionGoal::AreaScan(const std::vector<GoalEntityView>& entities)
{
    if (goalType == 4 && attachedTarget == -1)
        return false;
    double cx = x, cy = y;
    int32_t centre = -1;
    if (goalType == 1 || goalType == 4) {
        const GoalEntityView* target = nullptr;
        for (const GoalEntityView& e : entities)
            if (e.id == attachedTarget) {
                target = &e;
                break;
            }
        if (!target || target->highlighted)
            return false;
        cx = target->x;
        cy = target->y;
        centre = target->id;
    }
    const double r2 = radius * radius;
    for (const GoalEntityView& e : entities) {
        // The distance first: it turns away nearly every platform, and the order of the tests
        // does not change which platform passes them all first.
        const double dx = e.x - cx, dy = e.y - cy;
        if (!(dx * dx + dy * dy < r2))
            continue;
        // Type 1 leaves out the platform at the centre. Type 4 does not, so its target, at
        // distance 0, can itself be the trigger.
        if (goalType == 1 && e.id == centre)
            continue;
        if ((e.platformType == 8 || e.platformType == 9) && classRecord == -1 && ship == -1)
            continue;
        if (side != -1 && side != e.side)
            continue;
        // A ship record overrides the class and country filters; the side filter above still
        // applies.
        if (ship != -1) {
            if (e.shipRecord != ship || e.highlighted)
                continue;
        } else {
            if (e.highlighted)
                continue;
            if (classRecord != -1 && classRecord != e.classRecord)
                continue;
            if (country != -1 && country != e.country)
                continue;
        }
        if (!Qualifies(e, cx, cy))
            continue;
        triggerEntity = e.id;
        return true;
    }
    return false;
}
