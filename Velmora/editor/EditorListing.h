// A mission's objects, groups and formations as lines of text: the editor's log at the end of a
// run and the editor tool's list.
#pragma once
#include <string>
#include <vector>

class EditorDocument;
class GridView;

// `object SERIAL KIND ID OWNER "NAME" X Y DEPTH SPEED SIDE PX PY VISIBLE` per object in list order,
// then `group ID PARENT "NAME" MEMBERS` per group and `formation N "NAME" LEADER` per named
// formation. PX PY: screen pixels on map (-1 -1 outside it).
std::vector<std::string> DocumentListLines(EditorDocument& document, const GridView& map);
