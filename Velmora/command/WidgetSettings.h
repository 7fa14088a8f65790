// The element actions that depend on the element type: the settings of code 140 and the values
// of code 150 on the widgets the factory built. Private to the widget factory.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/StationPublic.h"

class BButton;
class BaseWidget;
class MenuPopUp;
class RadioGroup;

// A type's own setting on its widget; false when the type has no such operation.
bool ApplyTypeSetting(int32_t type, BaseWidget* widget, const _Action& action);
// A type's value operation (reads, and the list selections that work by text); false when the
// type has no such operation.
bool ReadTypeValue(int32_t type, BaseWidget* widget, _Action& action);

// Type 10: select the member whose widget is A (only a member), clear with B = -1, else select
// member B. Code 150 reads the selected member's index (-1 none) into the int at P.
bool ApplyRadioGroupSetting(RadioGroup* group, const std::vector<BButton*>& members, const _Action& action);
bool ReadRadioGroupValue(RadioGroup* group, _Action& action);

// Type 28 by A: 0 append, 1 enable, 2 place and show, 3 colours, 4 check, 5 host skin, 6 image.
// Code 150 reads the check state of item B into the int at P.
bool ApplyMenuSetting(MenuPopUp* menu, const _Action& action);
bool ReadMenuValue(MenuPopUp* menu, _Action& action);

// The menu colours of operation 5 (frame, text, text shadow, highlighted text, highlighted
// shadow, highlight bar), from the host's interface colours.
void SetMenuSkinColours(const uint32_t colours[6]);
