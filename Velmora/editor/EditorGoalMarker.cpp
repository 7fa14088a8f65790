// Goal markers: the goal record, the radius circle and the platform link, the check before a
// save and the GOAL block.
#include "Velmora/editor/EditorGoalMarker.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "Pravel/GridView.h"
#include "Pravel/MapObject.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

// Keeps a goal's record, its radius circle and its line to a platform in step during editing, then
// turns the goal into a GOAL block. The goal type decides whether SetGoalType keeps a circle, what
// the circle is centred on and which attachment field holds the platform's hull id. Moves arrive
// from two sides: SetPosition when the marker moves, UpdateLink when the platform does.
// RemoveReferences takes the goal's id out of other goals' scripts, while the destructor lets go
// of the shapes, the platform, the group and the child goals. Writing goes through a temporary
// record, so the metres and whole seconds never replace the edited values.
constexpr uint32_t kGoalLinkColour = 0x0000ff; // red
// The goal's radius is in fathoms; the map's circle wants kilometres.
constexpr double kRadiusToKm = 1.8288 / 1000.0;

// The cast is needed because std::isdigit has no defined result for a negative char, which a
// non-ASCII byte in a script can be.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Times are written as whole seconds; a value no long holds is written as the nearest that fits.
double WholeSeconds(double t)
{
    // Infinity and NaN become 0 here; they are not limited like large finite values.
    if (!std::isfinite(t))
        return 0;
    // The limit lies below 2^53, so a double still holds whole seconds exactly there. Truncation
    // goes towards zero: 90.9 gives 90, and 1e300 gives 9.0e15.
    return std::trunc(std::fmax(std::fmin(t, 9.0e15), -9.0e15));
}

} // namespace

// The two records must be different objects, since the texts of the target are cleared before they
// are copied. The id and the parent id are copied as well, so a caller making a new goal has to
// replace both afterwards.
void CopyGoalValues(Goal& to, const Goal& from)
{
    std::memcpy(to.name, from.name, sizeof to.name);
    to.id = from.id;
    to.triggerEntity = from.triggerEntity;
    to.driveableHullId = from.driveableHullId;
    to.startTime = from.startTime;
    to.endTime = from.endTime;
    to.goalType = from.goalType;
    to.side = from.side;
    to.country = from.country;
    to.classRecord = from.classRecord;
    to.ship = from.ship;
    to.attachedObject = from.attachedObject;
    std::memcpy(to.reserved1, from.reserved1, sizeof to.reserved1);
    to.attachedTarget = from.attachedTarget;
    to.returnToBase = from.returnToBase;
    to.x = from.x;
    to.y = from.y;
    to.minDepth = from.minDepth;
    to.maxDepth = from.maxDepth;
    to.radius = from.radius;
    to.maxSpeed = from.maxSpeed;
    to.points = from.points;
    to.damage = from.damage;
    to.critical = from.critical;
    to.parentGoalId = from.parentGoalId;
    to.expression.Clear();
    to.expression.CopyFrom(from.expression);
    to.action = from.action;
    std::memcpy(to.audio, from.audio, sizeof to.audio);
    std::memcpy(to.returnAudio, from.returnAudio, sizeof to.returnAudio);
    to.description.Clear();
    to.description.CopyFrom(from.description);
    to.returnMessage.Clear();
    to.returnMessage.CopyFrom(from.returnMessage);
    to.returnMessageId = from.returnMessageId;
    to.failureMessage.Clear();
    to.failureMessage.CopyFrom(from.failureMessage);
    to.successMessage.Clear();
    to.successMessage.CopyFrom(from.successMessage);
    to.messageType = from.messageType;
}

bool ClearGoalIdInScript(std::string& script, int32_t id)
{
    if (id == 0 || script.find("CompletedGoal") == std::string::npos)
        return false;
    const std::string number = std::to_string(id);
    bool changed = false;
    size_t at = 0;
    while ((at = script.find(number, at)) != std::string::npos) {
        const size_t end = at + number.size();
        // Neighbouring digits or a minus sign mean the match is part of another number: id 2 must
        // not match inside 12, 21 or -2. The bounds are tested before each neighbour is read.
        const bool whole = (at == 0 || !IsDigit(script[at - 1])) && (end >= script.size() || !IsDigit(script[end])) &&
                           (at == 0 || script[at - 1] != '-');
        // The closing bracket must stand two places after the number, as in "CompletedGoal(12,1)",
        // where the id ends before index 16 and the bracket is at 18. In "Distance(3, 4)" that
        // place holds the 4, so the 3 stays.
        if (whole && end + 2 < script.size() && script[end + 2] == ')') {
            // Spaces fill the digits left over, so 12 becomes "0 " and the positions in the rest
            // of the script do not shift during the search.
            script[at] = '0';
            for (size_t i = at + 1; i < end; ++i)
                script[i] = ' ';
            changed = true;
        }
        at = end;
    }
    return changed;
}

EditorGoalMarker::EditorGoalMarker(GridView* view, double x, double y) : EditorMapObject(view, x, y)
{
    // The counter holds the last id given out, so it is raised before use; from 0 the first goal
    // gets 1.
    goal.id = ++GetEditorFamily().nextGoalId;
    goal.goalType = 0;
    goal.points = 100;
    goal.damage = 0;
    goal.maxSpeed = 0;
    goal.minDepth = 0;
    goal.maxDepth = 0;
    goal.returnMessageId = 0;
    PlaceCircle();
}

EditorGoalMarker::EditorGoalMarker(EditorGoalMarker& source, GridView* view, double x, double y, bool attach)
    : EditorMapObject(view, x, y)
{
    CopyGoalValues(goal, source.goal);
    // Replaces the source's id, which CopyGoalValues has just brought along. The copy also starts
    // without a parent, and its groupId keeps the default -1.
    goal.id = ++GetEditorFamily().nextGoalId;
    goal.parentGoalId = -1;
    creations = source.creations;
    scriptChecked = source.scriptChecked;
    usesScript = source.usesScript;
    // Attaching comes before the circle is placed, because a type 1 circle is centred on the
    // platform.
    if (attach && source.m_platform)
        AttachToPlatform(source.m_platform);
    if (goal.goalType != 2 && goal.goalType != 3)
        PlaceCircle();
}

EditorGoalMarker::~EditorGoalMarker()
{
    DeleteCircle();
    // The platform is still called here, so one that is going away must have used
    // DetachFromPlatform first.
    if (m_platform)
        m_platform->RemoveGoalMarker(this);
    m_platform = nullptr;
    if (m_link)
        m_link->Delete();
    m_link = nullptr;
    if (EditorDocument* d = GetEditorDocument()) {
        if (groupId != -1) {
            if (EditorGroup* g = d->FindGroup(groupId))
                g->RemoveMember(this);
        }
        // Goals that had this one as parent go back to -1, so no parent id is left naming a goal
        // that is gone.
        d->ClearGoalParent(goal.id);
    }
}

void EditorGoalMarker::DeleteCircle()
{
    if (m_circle)
        m_circle->Delete();
    m_circle = nullptr;
}

void EditorGoalMarker::PlaceCircle()
{
    // A type 1 goal with a platform has its circle around the platform; otherwise the circle sits
    // on the marker. A radius of 500 fathoms is drawn as 0.9144 km, and a radius that is not
    // finite as 0.
    const bool onPlatform = goal.goalType == 1 && m_platform;
    const double cx = onPlatform ? m_platform->GridX() : px, cy = onPlatform ? m_platform->GridY() : py;
    const double km = std::isfinite(goal.radius) ? goal.radius * kRadiusToKm : 0;
    if (!m_circle) {
        m_circle = new MapCircle(map, cx, cy, km);
        m_circle->SetVisible(IsVisible());
    } else {
        m_circle->SetPosition(cx, cy);
        m_circle->SetRadius(km);
    }
}

void EditorGoalMarker::SetRadius(double radius)
{
    goal.radius = radius;
    // A goal without a circle stores the radius but must not gain a circle from it, since its type
    // may show none.
    if (m_circle)
        PlaceCircle();
}

void EditorGoalMarker::SetGoalType(int32_t type)
{
    goal.goalType = type;
    if (type != 0 && type != 1)
        DeleteCircle();
    // Both fields are reset first so that a change of type cannot leave the hull id in the old
    // one. With hull 7 attached, going from type 0 to type 2 moves the 7 from attachedObject to
    // attachedTarget.
    goal.attachedObject = goal.attachedTarget = -1;
    if ((type == 1 || type == 2) && m_platform)
        goal.attachedTarget = m_platform->hullId;
    if (type == 1 && m_platform && !m_circle)
        PlaceCircle();
    if (type == 0) {
        if (m_platform)
            goal.attachedObject = m_platform->hullId;
        if (!m_circle)
            PlaceCircle();
    }
}

void EditorGoalMarker::AttachToPlatform(EditorPlatform* platform)
{
    if (!platform)
        return;
    // The former platform has to be told before m_platform is overwritten, as nothing here points
    // to it afterwards.
    if (m_platform && m_platform != platform)
        m_platform->RemoveGoalMarker(this);
    m_platform = platform;
    platform->AddGoalMarker(this);
    if (!m_link) {
        m_link = new MapSegment(map, platform->GridX(), platform->GridY(), px, py);
        m_link->SetColor(kGoalLinkColour);
        m_link->SetShadow(0);
        m_link->SetVisible(IsVisible());
    } else {
        m_link->SetPositions(platform->GridX(), platform->GridY(), px, py);
    }
    goal.attachedObject = goal.attachedTarget = -1;
    if (goal.goalType == 0)
        goal.attachedObject = platform->hullId;
    else if (goal.goalType == 1 || goal.goalType == 2)
        goal.attachedTarget = platform->hullId;
    // The radius is unchanged; the call places an existing circle again, because for type 1 its
    // centre has just become the platform.
    SetRadius(goal.radius);
}

void EditorGoalMarker::DetachFromPlatform()
{
    m_platform = nullptr;
    if (m_link)
        m_link->Delete();
    m_link = nullptr;
}

void EditorGoalMarker::UpdateLink(double x, double y)
{
    if (m_link)
        m_link->SetPositions(x, y, px, py);
    // Only a type 1 circle follows the platform; the marker's own end of the link stays at px, py.
    if (goal.goalType == 1 && m_circle)
        m_circle->SetPosition(x, y);
}

void EditorGoalMarker::SetPosition(double x, double y)
{
    // The base class moves first, since the circle and the link below read the new px and py.
    MapPoint::SetPosition(x, y);
    if (m_circle && !(goal.goalType == 1 && m_platform))
        m_circle->SetPosition(px, py);
    if (m_link && m_platform)
        m_link->SetPositions(m_platform->GridX(), m_platform->GridY(), px, py);
}

void EditorGoalMarker::Draw(GxImage3* target, GridView*)
{
    int32_t x = 0, y = 0;
    if (!layer || !GetPixel(&x, &y))
        return;
    const EditorIcons& icons = GetEditorIcons();
    DrawIcon(target, GetEditorFamily().smallIcons ? icons.smallGoal : icons.goal, x, y);
}

void EditorGoalMarker::SetVisibleAll(int32_t visible, int32_t)
{
    SetVisible(visible);
    if (m_circle)
        m_circle->SetVisible(visible);
    if (m_link)
        m_link->SetVisible(visible);
}

const char* EditorGoalMarker::GetName()
{
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past. The returned pointer stays good until the next GetName on this marker or its
    // destruction.
    m_displayName = std::string(MissionTextOf(524)) + std::to_string(goal.id) + ":" + std::string(goal.name, strnlen(goal.name, sizeof goal.name));
    return m_displayName.c_str();
}

bool EditorGoalMarker::Validate()
{
    EditorDocument* d = GetEditorDocument();
    // Without a document no message is shown, but the check still fails. The first broken rule
    // ends Validate, so one message appears at a time.
    auto fail = [&](int32_t text) {
        if (d)
            d->ShowMessage(text, 359, kEditorIconError);
        return false;
    };
    if (goal.startTime > goal.endTime)
        return fail(548);
    if (goal.name[0] == '\0')
        return fail(549);
    if (usesScript && !scriptChecked)
        return fail(1598);
    return true;
}

void EditorGoalMarker::RemoveReferences()
{
    EditorDocument* d = GetEditorDocument();
    if (!d)
        return;
    // The list's cursor is saved and restored so that a caller already stepping through the
    // objects keeps its place.
    d->objects.PushCursor();
    d->objects.Rewind();
    while (EditorMapObject* o = d->objects.Next()) {
        if (o->GetKind() != kEditorGoalMarker)
            continue;
        auto* g = static_cast<EditorGoalMarker*>(o);
        if (!g->usesScript || g->goal.expression.Empty())
            continue;
        // The change is made in a copy, which is stored back only if an id was really replaced.
        std::string script(g->goal.expression.View());
        if (ClearGoalIdInScript(script, goal.id))
            g->goal.expression.Set(script);
    }
    d->objects.PopCursor();
}

void EditorGoalMarker::FillRecord(ScenarioGoal& r)
{
    CopyGoalValues(r, goal);
    // Overwrites the map position that CopyGoalValues put into x and y.
    GetMetres(&r.x, &r.y);
    r.group = groupId;
    r.startTime = WholeSeconds(goal.startTime);
    r.endTime = WholeSeconds(goal.endTime);
    // Items are appended and not cleared first, so the record must arrive empty, as the one in
    // WriteToMission does. A creation {130, 2} gives kind 1, value 130 and id 2; {0, 4} gives kind
    // 0 with 4 in both.
    for (const GoalCreation& c : creations) {
        auto* item = new GoalItem;
        item->kind = c.entity != 0 ? 1 : 0;
        item->value = c.entity != 0 ? c.entity : c.value;
        item->id = c.value;
        r.items.Append(item);
    }
    // A script the goal does not use stays out of the file.
    if (!usesScript)
        r.expression.Clear();
}

void EditorGoalMarker::WriteToMission(std::string& out)
{
    ScenarioGoal record;
    FillRecord(record);
    ScenarioWriter::WriteGoal(out, record);
}
