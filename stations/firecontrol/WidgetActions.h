// Settings and enables the fire-control panels apply to their elements at once, through the host's
// definition lookup and widget action. Either service may be missing (a panel run outside a host):
// then, as for an id that names no element, nothing happens.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

using WidgetDefinitionLookup = WidgetDefinition* (*)(int32_t id);

inline void ApplyWidgetAction(WidgetDefinitionLookup definition, DLLServiceWidgetAction doWidgetAction, _Action& action)
{
    WidgetDefinition* d = definition ? definition(action.target) : nullptr;
    if (d && doWidgetAction)
        doWidgetAction(d, &action);
}

inline void ApplyWidgetSetting(WidgetDefinitionLookup definition, DLLServiceWidgetAction doWidgetAction, int32_t id, int32_t operation,
                               intptr_t value, intptr_t data, intptr_t pointer, int32_t count = 0)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = id;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    a.operation = operation;
    a.count = count;
    ApplyWidgetAction(definition, doWidgetAction, a);
}

inline void ApplyWidgetEnable(WidgetDefinitionLookup definition, DLLServiceWidgetAction doWidgetAction, int32_t id, bool on)
{
    _Action a{};
    a.code = DLLACTION_ENABLE;
    a.target = id;
    a.value = on ? 1 : 0;
    ApplyWidgetAction(definition, doWidgetAction, a);
}
