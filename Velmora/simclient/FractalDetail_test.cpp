// Fractal bottom detail: the table's size and wrap, sizes that write nothing, repeatability,
// cell lookup and which depths it changes.
#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/simclient/FractalDetail.h"

namespace {

TEST(FractalDetail, TableWrapsAndRepeats)
{
    const int n = 256, w = n + 1;
    std::vector<float> a(static_cast<size_t>(w) * w, 99.0f), b(a.size(), 99.0f), c(a.size(), 99.0f);
    GenerateFractalDetail(a.data(), n, 1234, 1.0f, 0.1f);
    GenerateFractalDetail(b.data(), n, 1234, 1.0f, 0.1f);
    GenerateFractalDetail(c.data(), n, 1235, 1.0f, 0.1f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    int untouched = 0, nonzero = 0;
    for (float v : a) {
        untouched += v == 99.0f;
        nonzero += v != 0.0f;
    }
    EXPECT_EQ(untouched, 0) << "every one of the 66049 values written";
    EXPECT_GT(nonzero, 60000);
    for (int k = 0; k < w; ++k) {
        EXPECT_EQ(a[static_cast<size_t>(n) * w + k], a[k]) << "row 256 = row 0, column " << k;
        EXPECT_EQ(a[static_cast<size_t>(k) * w + n], a[static_cast<size_t>(k) * w]) << "column 256 = column 0, row " << k;
    }
}

TEST(FractalDetail, SizesThatAreNotPowersOfTwoWriteNothing)
{
    for (int n : {3, 1, 0, 6}) {
        std::vector<float> g(static_cast<size_t>(n + 1) * (n + 1) + 1, 7.0f);
        GenerateFractalDetail(g.data(), n, 5, 1.0f, 0.1f);
        EXPECT_EQ(g, std::vector<float>(g.size(), 7.0f)) << n;
    }
}

TEST(FractalDetail, LookupAndDepths)
{
    const int w = kFractalSize + 1;
    std::vector<float> table(static_cast<size_t>(w) * w);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c)
            table[static_cast<size_t>(r) * w + c] = static_cast<float>(r * 1000 + c);
    InstallFractalDetail(table);
    EXPECT_EQ(FractalValueAt(-500, 1499), 1000.0) << "row 1, column 0";
    EXPECT_EQ(FractalValueAt(2400, 600), 1002.0);
    EXPECT_EQ(FractalValueScaled(10, 10, 5), 2002.0);
    EXPECT_EQ(FractalValueAt(1.0e12, -1.0e12), FractalValueAt(std::fmod(1.0e12 / 1000 + 0.5, 257.0) * 1000 - 500, 0));

    PrepareFractalDetail(777, 0.1f);
    double x = 0, y = 0;
    while (FractalValueAt(x, y) == 0.0)
        x += 1000;
    const double v = FractalValueAt(x, y);
    const struct {
        double h, expected;
    } cases[] = {{-300, -300}, {-340, -340}, {150, 150}, {-400, -400 * (1 + v / 2)}, {500, 500 * (1 + v / 2)}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ApplyFractalDetail(x, y, c.h), c.expected) << c.h;
    FreeFractalDetail();
    EXPECT_EQ(FractalValueAt(x, y), 1.0) << "without a table";
}

} // namespace
