/*
 * Works out the geometry and the entry checks for corridors and minefields from plain values, with
 * no state kept between calls. A corridor is carried to the grid's edges by clipping one end and
 * then the other. Minefield counts are read from text and checked, and the layout applies the same
 * limit of mines again, so it can be called without the check.
 */
#include "Velmora/editor/EditorAreaTools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr double kLowEdge = 10;
constexpr int64_t kMostMines = 100;

}

// Aims for the upper or lower edge first and turns to a side edge only if x falls outside. From
// (100, 70) to (120, 72) the lower edge would be met at x = 900, so the end becomes (200, 80).
void ClipToGrid(GridSegment& s, int32_t columns, int32_t rows)
{
    const double right = columns;
    const double bottom = rows;
    const double dx = s.x2 - s.x1;
    if (dx == 0) {
        s.y2 = s.y1 > s.y2 ? kLowEdge : bottom;
        return;
    }
    if (s.y2 == s.y1) {
        // A level line meets no upper or lower edge: it runs along its own y.
        s.x2 = dx > 0 ? right : kLowEdge;
        return;
    }
    const double m = (s.y2 - s.y1) / dx;
    const double k = s.y2 - m * s.x2;
    double y = s.y1 > s.y2 ? kLowEdge : bottom;
    double x = (y - k) / m;
    if (x > right) {
        x = right;
        y = m * x + k;
    } else if (x < 0) {
        x = kLowEdge;
        y = m * x + k;
    }
    s.x2 = x;
    s.y2 = y;
}

GridSegment CorridorAcrossGrid(GridSegment clicked, int32_t columns, int32_t rows)
{
    GridSegment forward = clicked;
    ClipToGrid(forward, columns, rows);
    // Starts from the end already clipped and points at the first click, so the second pass runs
    // on beyond that click.
    GridSegment back{forward.x2, forward.y2, clicked.x1, clicked.y1};
    ClipToGrid(back, columns, rows);
    return {back.x2, back.y2, forward.x2, forward.y2};
}

int64_t ReadTypedCount(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Past a billion the exact value matters to no check, and two such values still multiply
    // inside 64 bits.
    constexpr int64_t kCeiling = 1000000000;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), kCeiling);
    return negative ? -value : value;
}

int32_t CheckMinefieldEntries(const MinefieldEntries& e)
{
    const int64_t columns = ReadTypedCount(e.columns);
    const int64_t rows = ReadTypedCount(e.rows);
    // Comes before the sign checks, so -20 by -20 gives 400 and reports 680.
    if (columns * rows > kMostMines)
        return 680;
    if (rows < 1 || rows > kMostMines)
        return 472;
    if (columns < 1 || columns > kMostMines)
        return 473;
    if (e.mineIndex < 0)
        return 474;
    if (e.sideIndex < 0 || e.sideIndex > 8)
        return 475;
    return 0;
}

int32_t MineDepth(int32_t typed)
{
    return typed > 0 ? -typed : typed;
}

std::vector<std::pair<double, double>> MinefieldPoints(double x1, double y1, double x2, double y2, int32_t columns,
                                                       int32_t rows)
{
    std::vector<std::pair<double, double>> points;
    if (columns < 1 || rows < 1 || static_cast<int64_t>(columns) * rows > kMostMines)
        return points;
    // Three columns have two gaps: from 10 to 30 the step is 10. A single column would divide by
    // zero.
    const double stepX = columns > 1 ? (x2 - x1) / (columns - 1) : 0;
    const double stepY = rows > 1 ? (y2 - y1) / (rows - 1) : 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            points.emplace_back(x1 + c * stepX, y1 + r * stepY);
    return points;
}
