// The small picture of the mission area that a saved mission carries in its BITMAP block.
#pragma once
#include <memory>

struct ScenarioBitmap;
class SolutionManager;

constexpr int kThumbnailSide = 100;

// The terrain manager's loaded area as a 100 x 100, 8-bit picture coloured as the editor's chart
// (palette 3, sample step 2, no grid lines or map items); palette colours in the 2D layer's 16-bit
// format (5-6-5 when rgb565, else 5-5-5). Null without an area or a graphics layer.
std::unique_ptr<ScenarioBitmap> RenderAreaThumbnail(SolutionManager& solution, bool rgb565);
