// The demo's screen of basic controls: one of each label, button, radio group, tool tip, light
// bar, scroll bar, progress bar and read-out, on a panel that prints each command and scroll
// report that reaches it.
#pragma once
#include <cstdint>
#include <vector>

class BaseWindow;
class Font;

// Built on the root from the sample archives ("shared" selected; read-outs read "logo").
void BuildBasicScreen(BaseWindow* root, Font* plain, Font* bold);
// Pixels of a presented frame (0x00RRGGBB) in the red of the scroll-bar skin.
int32_t CountSkinPixels(const std::vector<uint32_t>& pixels, int width, int height);
