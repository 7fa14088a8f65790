// The sums behind the map's area tools: a corridor's ends carried to the grid's edges, the
// minefield dialog's checks and where a minefield's mines go.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GridSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Carries the second end away from the first to the edge of a grid of `columns` x `rows`; the
// low edges lie 10 cells inside the grid.
void ClipToGrid(GridSegment& segment, int32_t columns, int32_t rows);

// Both ends of a corridor drawn from (x1, y1) to (x2, y2), each carried out to its own edge.
GridSegment CorridorAcrossGrid(GridSegment clicked, int32_t columns, int32_t rows);

// What the minefield dialog hands back when its values pass.
struct MinefieldRequest {
    int32_t columns = 0;
    int32_t rows = 0;
    uint32_t mineEntity = 0;
    int32_t depth = 0;
    uint32_t side = 0;
};

// The dialog's boxes as typed; an index of -1 is a combo with nothing chosen.
struct MinefieldEntries {
    std::string columns, rows, depth;
    int32_t mineIndex = -1;
    int32_t sideIndex = -1;
};

// A count as typed into an edit box: leading blanks and sign, then digits up to the first other
// character; far too large a number stays far too large instead of wrapping.
int64_t ReadTypedCount(const std::string& text);

// The text number of the first complaint about the entries, or 0 when they make a minefield.
int32_t CheckMinefieldEntries(const MinefieldEntries& entries);

// The depth a mine takes: feet below the surface are negative whichever way they were typed.
int32_t MineDepth(int32_t typed);

// The grid points of the mines, row by row, each row from the column of the drag's start.
std::vector<std::pair<double, double>> MinefieldPoints(double x1, double y1, double x2, double y2, int32_t columns,
                                                       int32_t rows);
