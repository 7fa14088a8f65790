// An opaque fill of a rectangle in one colour (0x00BBGGRR), edges inclusive, through the
// toolkit's layer; the layer's draw state is left as it was.
#pragma once
#include <cstdint>

struct GxImage3;

void FillArea(GxImage3* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
