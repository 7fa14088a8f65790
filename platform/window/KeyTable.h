// The one table from SDL scancodes to the PC scan codes and virtual keys that key bindings use,
// and the characters keys type on a US layout.
#pragma once
#include <SDL2/SDL_scancode.h>

#include <cstdint>

namespace platform {

struct PcKey {
    int32_t virtualKey = 0; // 0: the key is not known
    uint8_t scanCode = 0;   // set-1 make code
    bool extended = false;  // the E0 prefix (right Ctrl and Alt, cursor block, keypad Enter and '/')
};

PcKey PcKeyFromScancode(SDL_Scancode scancode);
// The scancode of a virtual key (the first table entry that has it), SDL_SCANCODE_UNKNOWN if none.
SDL_Scancode ScancodeFromVirtualKey(int32_t virtualKey);
// The character a key types with or without Shift on a US layout (Caps Lock swaps letters only);
// 0 when the key types none.
int32_t CharacterOfKey(int32_t virtualKey, bool shift, bool capsLock);

} // namespace platform
