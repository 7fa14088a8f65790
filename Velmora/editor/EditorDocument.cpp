// The editor's document: its lists, groups, formations and the services its objects use.
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/ScenarioTree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

// Holds one mission while it is edited and reaches the program around it through a set of optional
// callbacks. The constructor publishes the document through this pointer and the destructor clears
// it. The clipboard, the multi-selection, the map lines, the selection and the tool pointers refer
// to objects of the main list, so an object that leaves has to be taken out of all of them. Adding
// a group, and adding or removing a formation, ends in the listsChanged callback when it is set.
// Questions about coordinates and heights go to the terrain manager.
EditorDocument* g_document = nullptr;

} // namespace

EditorDocument* GetEditorDocument() { return g_document; }

EditorDocument::EditorDocument(GridView* map, EditorServices services) : m_map(map), m_services(std::move(services))
{
    difficulty = 1;
    month = 1;
    seaState = 1;
    timeOfDay = 1;
    bottomType = 0;
    weather = 0;
    ssp = 0;
    cloudHeight = 4500;
    SetDatabase(m_services.database);
    // The pointer holds the latest document built and a destructor nulls it, so one document must
    // be gone before the next is made.
    g_document = this;
}

EditorDocument::~EditorDocument()
{
    // The objects are deleted while the global pointer, the groups and the formations still exist,
    // so that code running on their deletion can still reach them.
    WriteSettings();
    DeleteAllObjects();
    groups.Clear();
    formations.clear();
    ClearUniqueNames();
    g_document = nullptr;
    // Told after the pointer is cleared: inside DocumentGone, GetEditorDocument already answers
    // null.
    if (scenarioTree)
        scenarioTree->DocumentGone();
}

void EditorDocument::ReadSettings(const std::string& path)
{
    m_settingsPath = path;
    ReadEditorSettings(path, settings);
}

// Without a settings path there is nothing to write, and that counts as success.
bool EditorDocument::WriteSettings() { return m_settingsPath.empty() || WriteEditorSettings(m_settingsPath, settings); }

void EditorDocument::AddRecentFile(const std::string& name, bool atEnd) { settings.AddRecent(name, atEnd); }

void EditorDocument::Clear()
{
    latitude = longitude = 0;
    password.clear();
    alliances.Clear();
    clipboard.Clear();
    multiSelection.Clear();
    mapLines.Clear();
    DeleteAllObjects();
    groups.Clear();
    formations.clear();
    EditorFamily& f = GetEditorFamily();
    // The counters restart only after the objects and groups that carried the old numbers are
    // gone.
    f.nextGroupId = f.nextGoalId = f.corridorNumber = f.nextHullId = 0;
    noMission = 1;
    ClearUniqueNames();
    modified = 0;
    fileName.clear();
    fileNameOffered = false;
    intelMessage.Clear();
    description.Clear();
    taskingMessage.Clear();
    missionTitle.Clear();
    bitmap.reset();
    thumbnail.reset();
    weather = 0;
    ssp = 0;
    highestGoalId = 0;
    std::fill(std::begin(atWar), std::end(atWar), uint8_t{1});
    // A new mission shows every side and every platform type again (the goal markers' filter stays).
    std::fill(std::begin(sideChecked), std::end(sideChecked), true);
    std::fill(std::begin(typeChecked), std::begin(typeChecked) + 5, true);
    if (m_services.listsChanged)
        m_services.listsChanged();
    if (scenarioTree)
        scenarioTree->ForgetChoices();
    // Comes last, so that whoever redraws from it finds the lists, filters and tree choices
    // already reset.
    if (m_services.contentsReplaced)
        m_services.contentsReplaced();
}

// Null and an object already listed are ignored, so repeated calls leave one entry.
void EditorDocument::AddObject(EditorMapObject* object)
{
    if (object && !objects.Contains(object))
        objects.Append(object);
}

void EditorDocument::AddMapLine(EditorMapObject* line)
{
    AddObject(line);
    if (line && !mapLines.Contains(line))
        mapLines.Append(line);
}

// Groups and formations are not touched here; DeleteObject has the platform leave its formation
// before it calls this.
void EditorDocument::UnlinkObject(EditorMapObject* object)
{
    objects.Remove(object);
    mapLines.Remove(object);
    clipboard.Remove(object);
    multiSelection.Remove(object);
    if (selection == object)
        selection = nullptr;
    // A tool never works from, or places, an object that has left the mission.
    if (sourceObject == object)
        sourceObject = nullptr;
    if (placingCorridor == object)
        placingCorridor = nullptr;
}

void EditorDocument::DeleteObject(EditorMapObject* object)
{
    if (!object)
        return;
    // References and the formation are dropped while the object is still whole and listed. Delete
    // comes last, since the pointer must not be used after it.
    object->RemoveReferences();
    if (object->GetKind() == kEditorPlatform)
        static_cast<EditorPlatform*>(object)->LeaveFormation();
    UnlinkObject(object);
    object->Delete();
}

void EditorDocument::DeleteAllObjects()
{
    // Deleting a platform deletes what hangs on it out of this list: the walk re-reads the head
    // each time instead of keeping a cursor on nodes that may be gone.
    while (EditorMapObject* o = objects.First()) {
        // Taken out before Delete, so that the next pass finds a different head and the loop ends
        // with the list empty.
        objects.Remove(o);
        if (o->GetKind() == kEditorPlatform)
            static_cast<EditorPlatform*>(o)->LeaveFormation();
        o->Delete();
    }
    // Every object is gone: a list that kept one would hand out its address when a new object
    // takes the same memory.
    clipboard.Clear();
    multiSelection.Clear();
    mapLines.Clear();
    selection = nullptr;
    sourceObject = nullptr;
    placingCorridor = nullptr;
}

EditorPlatform* EditorDocument::FindPlatformById(int32_t hullId)
{
    EditorPlatform* found = nullptr;
    // The list carries its own walking cursor. Saving and restoring it lets this search run inside
    // another walk over the objects, and the break still passes through PopCursor.
    objects.PushCursor();
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (o->GetKind() == kEditorPlatform && static_cast<EditorPlatform*>(o)->hullId == hullId) {
            found = static_cast<EditorPlatform*>(o);
            break;
        }
    }
    objects.PopCursor();
    return found;
}

// Keeps the place of a walk over the groups in the same way as FindPlatformById; null when no
// group has the id.
EditorGroup* EditorDocument::FindGroup(int32_t id)
{
    EditorGroup* found = nullptr;
    groups.PushCursor();
    groups.Rewind();
    while (EditorGroup* g = groups.Next()) {
        if (g->id == id) {
            found = g;
            break;
        }
    }
    groups.PopCursor();
    return found;
}

void EditorDocument::AddGroup(EditorGroup* group)
{
    groups.Append(group);
    // Unlike the formation functions below, adding a group also marks the mission modified.
    modified = 1;
    if (m_services.listsChanged)
        m_services.listsChanged();
}

void EditorDocument::AddToGroup(int32_t groupId, EditorMapObject* object)
{
    // An id that names no group leaves everything as it was, and the caller is not told.
    if (EditorGroup* g = FindGroup(groupId))
        g->AddMember(object);
}

// The number is the entry's position counted from 1, so the third formation gets 3. The leader is
// written to and must not be null.
int32_t EditorDocument::AddFormation(const std::string& name, EditorPlatform* leader)
{
    formations.push_back(EditorFormation{BoundName(name), leader});
    leader->formationName = BoundName(name);
    leader->formationNumber = static_cast<int32_t>(formations.size());
    if (m_services.listsChanged)
        m_services.listsChanged();
    return leader->formationNumber;
}

// Numbers have to follow positions, because AddFormation takes the next one from the list's size:
// with leaders numbered 1, 2 and 3, removing the second turns 3 into 2. The removed leader's own
// name and number are not cleared here.
void EditorDocument::RemoveFormationOf(EditorPlatform* leader)
{
    formations.erase(std::remove_if(formations.begin(), formations.end(), [&](const EditorFormation& f) { return f.leader == leader; }),
                     formations.end());
    // The formations after it move up a number.
    for (size_t i = 0; i < formations.size(); ++i)
        if (formations[i].leader)
            formations[i].leader->formationNumber = static_cast<int32_t>(i + 1);
    if (m_services.listsChanged)
        m_services.listsChanged();
}

namespace {
// A name's number: 1 to 9 decimal digits from at, to the end (so that it fits the counter).
bool NameNumberAt(const std::string& name, size_t at, int32_t& number)
{
    // The first test refuses a start past the end before the subtraction could wrap. The cast
    // keeps isdigit defined for negative characters, and number is written only on success.
    if (at >= name.size() || name.size() - at > 9 ||
        !std::all_of(name.begin() + static_cast<long>(at), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    number = std::atoi(name.c_str() + at);
    return true;
}
} // namespace

void EditorDocument::SplitNameNumber(EditorMapObject* object, const std::string& name, std::string& base, int32_t& number)
{
    // These stand when no trailing number is found: the whole name as base, and 0.
    number = 0;
    base = name;
    if (object && object->GetKind() == kEditorPlatform && m_services.database) {
        auto* p = static_cast<EditorPlatform*>(object);
        const char* cls = p->entity > 0 ? GetEntityClassText(*m_services.database, p->entity) : nullptr;
        const std::string classText = cls ? cls : "";
        // The name must exceed the class text by at least two characters, a blank and a digit.
        // With class text "Alpha Mk2" (9 characters), "Alpha Mk2 12" passes and its digits start
        // at index 10.
        if (p->category != kCategoryLand && p->category != kCategoryMine && !classText.empty() && name.size() > classText.size() + 1 &&
            name.compare(0, classText.size(), classText) == 0 && name[classText.size()] == ' ' &&
            NameNumberAt(name, classText.size() + 1, number)) {
            base = classText;
            return;
        }
    }
    // Other names split at the last blank: "Harbor North 7" gives "Harbor North" and 7, while
    // "Harbor North" stays whole with 0.
    const size_t blank = name.rfind(' ');
    if (blank != std::string::npos && NameNumberAt(name, blank + 1, number))
        base = name.substr(0, blank);
}

int32_t EditorDocument::ShowMessage(int32_t textId, int32_t captionId, uint32_t icon, const char* kinds, ...)
{
    const char* format = MissionTextOf(textId);
    std::string text = format;
    // Arguments go into the text only where its conversions take exactly them.
    const std::optional<std::string> found = FormatConversions(format);
    // On a mismatch the text is shown with its conversions unfilled, because vsnprintf reading
    // arguments that were not passed is undefined. A formatted text is cut at 1023 characters.
    if (*kinds && found && *found == kinds) {
        char buffer[1024];
        va_list args;
        va_start(args, kinds);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text = buffer;
    }
    // With no message box callback the answer is 1, so a question counts as answered Yes.
    return m_services.messageBox ? m_services.messageBox(textId, text, captionId, icon) : 1;
}

bool EditorDocument::CellToMetres(double column, double row, double* x, double* y) const
{
    *x = *y = 0;
    // A terrain manager without an elevation grid counts as no area; the outputs are already 0
    // then.
    return m_services.solution && m_services.solution->GetElevationGrid() && m_services.solution->CellToMetres(column, row, x, y);
}

bool EditorDocument::MetresToCell(double x, double y, double* column, double* row) const
{
    *column = *row = 0;
    return m_services.solution && m_services.solution->GetElevationGrid() && m_services.solution->MetresToCell(x, y, column, row);
}

void EditorDocument::GetGridBounds(double* maxX, double* maxY) const
{
    *maxX = *maxY = 0;
    if (m_services.solution)
        m_services.solution->GetGridBounds(maxX, maxY);
}

void EditorDocument::ClampToArea(double* column, double* row) const
{
    double x = 0, y = 0, maxX = 0, maxY = 0;
    // Without an area the point stays as it was given.
    if (!CellToMetres(*column, *row, &x, &y))
        return;
    GetGridBounds(&maxX, &maxY);
    // std::clamp would let a NaN through, so non-finite values become 0 first, infinity included.
    // With a maximum of 5000, -20 becomes 0 and 6200 becomes 5000.
    x = std::clamp(std::isfinite(x) ? x : 0.0, 0.0, maxX);
    y = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, maxY);
    MetresToCell(x, y, column, row);
}

double EditorDocument::TerrainElevation(double column, double row) const
{
    double x = 0, y = 0, e = 0;
    // CellToMetres succeeds only when there is a terrain manager, which is why the second operand
    // may use it unchecked. A result of 0 can mean zero elevation or no answer; GroundHeight gives
    // -1 without an area.
    if (!CellToMetres(column, row, &x, &y) || !m_services.solution->GetTerrainAtDefault(x, y, &e, 0))
        return 0;
    return e;
}

double EditorDocument::GroundHeight(double column, double row) const
{
    double x = 0, y = 0;
    if (!CellToMetres(column, row, &x, &y))
        return -1;
    return m_services.solution->GetGroundHeight(x, y);
}

void EditorDocument::SetCampaign(const std::string& file, int32_t index)
{
    // An empty file name takes the mission out of its campaign: the index passed is ignored and -1
    // stored, so the three fields agree.
    campaign = !file.empty();
    campaignFile = campaign ? file : std::string();
    campaignMission = campaign ? index : -1;
}

void EditorDocument::ShiftTimes(int32_t newHour, int32_t oldHour)
{
    // In seconds, widened before the arithmetic: from hour 6 to hour 8 the shift is 7200.
    const int64_t shift = (static_cast<int64_t>(newHour) - oldHour) * 3600;
    // Moves the list's own cursor without saving it, so this must not be called from within
    // another walk over the objects.
    objects.Rewind();
    while (EditorMapObject* o = objects.Next()) {
        if (auto* goal = dynamic_cast<EditorGoalMarker*>(o)) {
            double& start = goal->goal.startTime;
            double& end = goal->goal.endTime;
            // A zero in either time leaves both alone.
            if (start == 0 || end == 0)
                continue;
            for (double* t : {&start, &end}) {
                // The fraction is dropped before the shift: 3600.5 moved by 7200 gives 10800. Each
                // time is judged on its own, so one may move while the other stays.
                const double moved = std::trunc(*t) + static_cast<double>(shift);
                if (moved >= 0)
                    *t = moved;
            }
        } else if (auto* p = dynamic_cast<EditorPlatform*>(o)) {
            // Summed in 64 bits and stored only when it fits launchTime, so a large shift cannot
            // wrap.
            const int64_t moved = static_cast<int64_t>(p->launchTime) + shift;
            if (p->category == 3 && p->launchMode == 2 && moved >= 0 && moved <= INT32_MAX)
                p->launchTime = static_cast<int32_t>(moved);
        }
    }
}
