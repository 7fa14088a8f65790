// Raised, sunken, ridge and groove frames drawn as nested one-pixel lines, and the shades a
// bevel derives from one base colour. Colours are 0x00BBGGRR.
#pragma once
#include <cstdint>

#include "Velmora/graphics/GxLayer3Base.h"

// Bevel kinds with style 0 and colour A the lighter one.
enum : int32_t { kBevelSunken = 0, kBevelRaised = 1, kBevelGroove = 2, kBevelRidge = 3 };

// Each channel times factor(from) / factor(to), rounded and held to 0..255; factors by shade
// number: 0 is 4/3, 1 is 1/3, 2 is 2/3, anything else 1.
uint32_t ShadeColour(uint32_t colour, int32_t fromShade, int32_t toShade);
// Light, middle, dark and darkest shades of a base colour (stronger with the flag); any out may be null.
void BevelColours(uint32_t base, int32_t strong, uint32_t* light, uint32_t* middle, uint32_t* dark, uint32_t* darkest);
void SetBevelStyle(int32_t style);
int32_t GetBevelStyle();
// Edges inclusive. Draws through the current graphics layer.
void DrawBevel(GxImage3* target, uint32_t colourA, uint32_t colourB, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
               int32_t kind);
void DrawBevelEx(GxImage3* target, uint32_t colourA, uint32_t colourB, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                 int32_t kind, int32_t style);
void DrawShadedBevel(GxImage3* target, uint32_t base, int32_t strong, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                     int32_t kind, int32_t style);
