// The editor screen's commands that start the map's area tools and task-group templates.
#pragma once

class MissionEditor;

void AddAreaToolCommands(MissionEditor& editor);
