// Test support for the map widgets: grids built in the test (flat, sloping, a cone island in a
// sloping sea), and 16-bit pixels read back as RGB.
#pragma once
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Pravel/GridView.h"
#include "Velmora/graphics/GxLayer3D3DTesting.h"
#include "platform/FileIO.h"

struct TestGrid {
    std::vector<int16_t> samples;
    MapGrid grid;
    TestGrid(int32_t cols, int32_t rows, double kmX, double kmY, int16_t value = 0) : samples(static_cast<size_t>(cols) * rows, value)
    {
        grid.cols = cols;
        grid.rows = rows;
        grid.extentX = kmX;
        grid.extentY = kmY;
        grid.samples = samples.data();
        grid.toLatLon = LatLon;
    }
    // The record with the samples of this copy.
    const MapGrid* Map()
    {
        grid.samples = samples.data();
        return &grid;
    }
    int16_t& at(int32_t i, int32_t j) { return samples[static_cast<size_t>(j) * grid.cols + i]; }
    // A flat-earth position: 60 N, 0 E at the north-west corner, a cell taken as a kilometre.
    static bool LatLon(const void*, double gx, double gy, double* lat, double* lon)
    {
        *lat = 60.0 - gy / 111.2;
        *lon = gx / 55.6;
        return true;
    }
};

// A cone island of 600 m in a sea sloping from 20 m deep in the west to 400 m in the east.
inline TestGrid ConeIsland(int32_t cols = 121, int32_t rows = 91)
{
    TestGrid t(cols, rows, cols - 1.0, rows - 1.0);
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < cols; ++i) {
            const double d = std::hypot(i - cols * 0.45, j - rows * 0.5);
            const double sea = -20 - 380.0 * i / (cols - 1);
            t.at(i, j) = static_cast<int16_t>(std::max(sea, 600 - d * 30));
        }
    return t;
}

struct Rgb {
    int r, g, b;
};

// A pixel of a 16-bit image in the layer's pixel mode.
inline Rgb PixelRgb(const GxImage3* image, int32_t x, int32_t y)
{
    const uint16_t p = TestLayer::Pixel16(image, x, y);
    if (GxPixelMode() == 0)
        return Rgb{((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31, (p & 31) * 255 / 31};
    return Rgb{((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
}

// Binary PPM: the golden pictures' format.
inline bool WritePpm(const std::string& path, const std::vector<Rgb>& pixels, int32_t w, int32_t h)
{
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (const Rgb& p : pixels)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b)});
    return platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

inline bool ReadPpm(const std::string& path, std::vector<Rgb>& pixels, int32_t* w, int32_t* h)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t maxValue = 0;
    if (!(in >> magic >> *w >> *h >> maxValue) || magic != "P6" || *w <= 0 || *h <= 0 || *w > 4096 || *h > 4096 || maxValue != 255)
        return false;
    in.get();
    pixels.resize(static_cast<size_t>(*w) * *h);
    for (Rgb& p : pixels) {
        unsigned char c[3];
        if (!in.read(reinterpret_cast<char*>(c), 3))
            return false;
        p = Rgb{c[0], c[1], c[2]};
    }
    return true;
}
