// The handlers the frame calls, for a test or benchmark that links the frame's objects without a
// station: none adds a record and there is no top window. One source file of the program
// includes it and defines GetStationConstants itself.
#pragma once
#include "stations/frame/StationFrame.h"

int32_t GenerateActionsForHostMessage(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t OnExit(_Action**, int32_t*) { return 0; }
int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action**, int32_t*, StationSaveRecord*) { return 0; }
void HandleActionReplies(_Action*, int32_t) {}
void FinishLoadMemObjects() {}
DLLBaseWindow* GetStationTopWindow() { return nullptr; }
