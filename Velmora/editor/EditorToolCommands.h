// The editor screen's commands that start the map's area tools and task-group templates.
#pragma once

class MissionEditor;

void AddAreaToolCommands(MissionEditor& editor);
// Escape on the full-screen 3D preview: the editor comes back with nothing selected; false when
// the preview is not full screen.
bool ClosePreview(MissionEditor& editor);
