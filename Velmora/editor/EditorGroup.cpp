// Editor groups: members, subgroups and the GROUP line.
#include "Velmora/editor/EditorGroup.h"

#include <cstdint>
#include <vector>

#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

// Keeps a group's lists and the ids stored in the objects pointing at each other. Adding or
// removing a member goes through SetGroupId, and adding or removing a subgroup sets its parentId,
// so both sides change in the same call. AddMember also follows hosted platforms, while
// RemoveMember takes out just the object it is given. Group ids come from a shared counter that
// groups read from a mission can push upwards. Write packs the group into a record for the shared
// writer.
void SetGroupId(EditorMapObject* object, int32_t id)
{
    if (object->GetKind() == kEditorPlatform)
        static_cast<EditorPlatform*>(object)->groupId = id;
    // Goal markers keep their group id in their goal once they exist.
}

} // namespace

EditorGroup::EditorGroup() : id(++GetEditorFamily().nextGroupId) {}

EditorGroup::EditorGroup(int32_t groupId, const std::string& groupName) : id(groupId), name(BoundName(groupName))
{
    int32_t& next = GetEditorFamily().nextGroupId;
    // The next new group takes the id after the highest read.
    if (groupId >= next)
        next = groupId;
}

bool EditorGroup::HasMember(EditorMapObject* object) { return members.Contains(object); }

void EditorGroup::AddMember(EditorMapObject* object)
{
    // A carrier brings what it carries; a hosting loop read from a file is walked once.
    std::vector<EditorMapObject*> pending{object};
    // Membership cannot replace this list: a carrier already in the group must still be walked, so
    // that aircraft it has taken on since are added too.
    std::vector<EditorMapObject*> seen;
    while (!pending.empty()) {
        EditorMapObject* o = pending.back();
        pending.pop_back();
        bool visited = false;
        for (EditorMapObject* s : seen)
            visited |= s == o;
        if (visited)
            continue;
        seen.push_back(o);
        if (!members.Contains(o))
            members.Append(o);
        SetGroupId(o, id);
        if (o->GetKind() == kEditorPlatform) {
            auto* p = static_cast<EditorPlatform*>(o);
            p->hosted.PushCursor();
            p->hosted.Rewind();
            while (EditorPlatform* h = p->hosted.Next())
                pending.push_back(h);
            p->hosted.PopCursor();
        }
    }
}

void EditorGroup::RemoveMember(EditorMapObject* object)
{
    members.Remove(object);
    SetGroupId(object, -1);
}

void EditorGroup::AddSubgroup(EditorGroup* group)
{
    subgroups.Append(group);
    group->parentId = id;
}

void EditorGroup::RemoveSubgroup(EditorGroup* group)
{
    subgroups.Remove(group);
    group->parentId = -1;
}

bool EditorGroup::ContainsGroup(EditorGroup* group) { return ContainsGroup(group, 64); }

bool EditorGroup::ContainsGroup(EditorGroup* group, int32_t depthLeft)
{
    // The limit of 64 levels ends the search when subgroups form a loop, which would otherwise
    // recurse without end.
    if (depthLeft <= 0)
        return false;
    bool found = false;
    // In a loop the recursion can come back to this same list, so each level saves the cursor and
    // restores it, also after the early break.
    subgroups.PushCursor();
    subgroups.Rewind();
    while (EditorGroup* g = subgroups.Next()) {
        if (g == group || g->ContainsGroup(group, depthLeft - 1)) {
            found = true;
            break;
        }
    }
    subgroups.PopCursor();
    return found;
}

void EditorGroup::Clear()
{
    // The ids are reset while the lists can still be walked; emptying them first would leave
    // members naming this group.
    members.Rewind();
    while (EditorMapObject* o = members.Next())
        SetGroupId(o, -1);
    subgroups.Rewind();
    while (EditorGroup* g = subgroups.Next())
        g->parentId = -1;
    members.Clear();
    subgroups.Clear();
}

void EditorGroup::DeleteContents()
{
    // The document owns every group; a group's subgroup list only points at them.
    members.Clear();
    subgroups.Clear();
}

void EditorGroup::Write(std::string& out) const
{
    ScenarioGroup record;
    record.name = name;
    // The values are placed by position: id, three values, then the parent, with the owner's hull
    // id kept apart in extra.
    record.values[0] = id;
    record.values[1] = firstValue;
    record.values[2] = secondValue;
    record.values[3] = thirdValue;
    record.values[4] = parentId;
    record.extra = ownerHullId;
    ScenarioWriter::WriteGroup(out, record);
}
