// The size of the screen that dialogs centre on and menus keep inside: the 2D layer's screen,
// or the 800 x 600 design screen when the layer has none yet.
#pragma once
#include <cstdint>

void GetScreenSize(int32_t* width, int32_t* height);
