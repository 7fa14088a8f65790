// The editor screen's commands that start the map's area tools and task-group templates.
#pragma once

class MissionEditor;

void AddAreaToolCommands(MissionEditor& editor);
// The map's object menu: a goal about the selected platform, an aircraft it launches, an air
// station of its aircraft and a corridor from it, each placed by the next press.
void AddObjectMenuCommands(MissionEditor& editor);
// Escape on the full-screen 3D preview: the editor comes back with nothing selected; false when
// the preview is not full screen.
bool ClosePreview(MissionEditor& editor);
// Add waypoint, the transit route and start box of the selected platform, the text label tool.
void AddRouteCommands(MissionEditor& editor);
// The map's display switches: relief colours, grid lines, scale bar, names, tactics, small icons.
void AddDisplayCommands(MissionEditor& editor);
// Their checks on the View menu and the map's display menu as the switches stand.
void CheckDisplayItems(MissionEditor& editor);
