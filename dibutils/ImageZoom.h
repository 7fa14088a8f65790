// Filtered image rescaling (per-axis contribution lists with a Lanczos3 kernel) and
// nearest-neighbour resizing, over pixel views. The 2D layer creates the destination image and
// hands both views in; the layer's draw state draws where the rescaling goes through the pen.
#pragma once
#include <cstdint>
#include <vector>

#include "dibutils/GxDrawState.h"
#include "dibutils/PixelView.h"

using ZoomFilter = double (*)(double t);

// sinc(t) x sinc(t / 3) for |t| < 3, else 0. Its support is 3.
double Lanczos3Filter(double t);

struct ContributionList {
    int32_t n = 0;                 // contributors per destination position, at most
    std::vector<int32_t> count;    // per destination position
    std::vector<int32_t> index;    // position i's source indices from i x n, always inside the source
    std::vector<float> weight;     // matching weights
};

// Sizes must be positive and the scale finite and positive; false otherwise.
bool MakeContributionList(int32_t sourceSize, int32_t destSize, double scale, ZoomFilter filter,
                          double support, ContributionList& out);

// Builds the design-screen lists: x for 800 -> width, y for 550 -> height, with Lanczos3Filter.
// The cache is the window thread's, like every caller of the rescaling.
void PrepareScreenZoom(int32_t screenWidth, int32_t screenHeight, double support);
// Frees the design-screen lists; later rescaling builds its own until the next PrepareScreenZoom.
void ReleaseScreenZoom();
// How many contribution lists the rescaling has built since the start (the cache's effect).
uint64_t ContributionListsBuilt();

// Fills a 16-bit destination of newWidth x newHeight (clipped to the view) from a 16-bit
// (pixel modes 0 and 1) or 8-bit source. 8-bit sources are drawn through the draw state
// (SetColor, DrawPoint). False when nothing can be drawn (sizes, depths, mode 2).
bool ZoomPixels(const PixelView& source, ZoomFilter filter, double support, int32_t newWidth,
                int32_t newHeight, const PixelView& dest, int32_t pixelMode, GxDrawState& pen);

// The source columns (or rows) that nearest-neighbour stepping samples for each destination one.
std::vector<int32_t> NearestSamples(int32_t sourceSize, int32_t destSize);

// Fills the destination (same depth as the source) by nearest-neighbour sampling: 16-bit
// sources in modes 0 and 1 are drawn through the draw state; other depths are copied pixel by
// pixel. An 8-bit source's palette is the caller's to copy.
bool ResizePixelsNearest(const PixelView& source, const PixelView& dest, int32_t pixelMode, GxDrawState& pen);
