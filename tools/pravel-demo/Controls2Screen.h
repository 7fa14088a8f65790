// The demo's second controls screen: panel hardware (detent switch, lever, rocker, covered
// button), a tab row, an anchored picture, a picture box, a tree list and a rolling list, on a
// panel that prints what they report.
#pragma once
#include <cstdint>

class BaseWindow;
class Font;

// Built on the root from the sample archive "controls"; prints one "widget" line per control.
void BuildControls2Screen(BaseWindow* root, Font* plain, Font* bold);
// "scaled W H": the strip "strip100x62.bmp" of 3 frames scaled to a display of that size.
void PrintScaledStrip(int32_t displayWidth, int32_t displayHeight);
// Once a frame: reports "bgload ID MS" when the background picture's filtered copy has come.
void Controls2Frame();
