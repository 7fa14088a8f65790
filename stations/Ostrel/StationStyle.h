// What the narrowband and DEMON sonar stations share: the style base of their models (text, back
// and mark colours and the station font), the contact designations their read-outs show, the
// records they hand the host and the crew's own 15-bit generator.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/frame/Designation.h"
#include "stations/frame/StationFrame.h"
#include "stations/frame/StationRandom.h"

struct StationStyle {
    StationStyle(uint32_t text, uint32_t back, uint32_t mark) : textColour(text), backColour(back), markColour(mark) {}
    // The font belongs to the host: only forgotten here.
    virtual ~StationStyle() { font = nullptr; }
    uint32_t textColour, backColour, markColour;
    HostFont* font = nullptr;
};

// A setting record (code 140): target, operation (1 text, 2 integer through the pointer), value,
// data, pointer.
inline _Action SonarSetting(int32_t target, int32_t operation, intptr_t value, intptr_t data = 0, intptr_t pointer = 0)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = target;
    a.operation = operation;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    return a;
}

using SonarRandom = StationRandom;

// One record appended; null when the host gave no room.
inline _Action* AppendRecord(_Action** actions, int32_t* count, int32_t code, int32_t target, intptr_t value = 0,
                             intptr_t data = 0, intptr_t pointer = 0, int32_t operation = 0)
{
    return AddAction(actions, count, code, target, value, data, pointer, operation);
}

// Applies a setting straight to its element (the widget-action service).
inline void ApplyToElement(const _Action& setting)
{
    ApplyWidgetActionNow(setting);
}
