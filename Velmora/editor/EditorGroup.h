// A named group of platforms and goal markers, which may hold subgroups; written as a GROUP line.
#pragma once
#include <cstdint>
#include <string>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorMapObject.h"


class EditorGroup {
public:
    // A new group with the next group id.
    EditorGroup();
    // A group read from a mission: later new groups number above its id.
    EditorGroup(int32_t id, const std::string& name);

    bool HasMember(EditorMapObject* object);
    void AddMember(EditorMapObject* object);
    void RemoveMember(EditorMapObject* object);
    void AddSubgroup(EditorGroup* group);
    void RemoveSubgroup(EditorGroup* group);
    bool ContainsGroup(EditorGroup* group);
    void Clear();
    void DeleteContents();
    void Write(std::string& out) const;

    int32_t id = 0;
    int32_t parentId = -1;
    std::string name;
    int32_t firstValue = 0;
    int32_t ownerHullId = -1;
    int32_t secondValue = 0;
    int32_t thirdValue = 0;
    // Hidden by the user: its members stay hidden whatever the side and type filters say.
    bool visible = true;
    CursorList<EditorMapObject> members;
    CursorList<EditorGroup> subgroups;

private:
    bool ContainsGroup(EditorGroup* group, int32_t depthLeft);
};
