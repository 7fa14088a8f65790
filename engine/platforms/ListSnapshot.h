// A copy of a list's members in order, for walks during which members may leave the list (or
// that run code which may change it); the list's walk position stays as it was.
#pragma once
#include <cstddef>
#include <vector>

#include "Utils/CursorList.h"

template <typename List>
auto SnapshotOf(List& list) -> std::vector<decltype(list.Next())>
{
    std::vector<decltype(list.Next())> out;
    out.reserve(static_cast<size_t>(list.Count()));
    list.PushCursor();
    list.Rewind();
    while (auto* item = list.Next())
        out.push_back(item);
    list.PopCursor();
    return out;
}
