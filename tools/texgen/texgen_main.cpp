// texgen MANIFEST OUTDIR: writes the 3D world's bitmaps (24-bit ".bmp", an alpha channel as
// "NAMEa.bmp") from a manifest of lines "NAME W H RECIPE ARGS":
//   flat C, noise C1 C2 SEED, gradient C1 C2 (top to bottom), sprite C (alpha falling off from the
//   centre), ring C (an alpha ring), ray C (alpha fading from the top edge down, soft at the sides),
//   stripes C1 C2, caustic FRAME (frame 0..31 of a seamless,
//   tiling loop of light lines). Colours are 0xRRGGBB. Prints "textures N".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Rand15.h"
#include "platform/Text.h"

namespace {

constexpr double kTau = 6.283185307179586;

struct Picture {
    int w, h;
    std::vector<uint32_t> colour; // 0xRRGGBB
    std::vector<uint32_t> alpha;  // grey 0xAAAAAA, empty when opaque
};

uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const double ca = (a >> (8 * c)) & 0xFF, cb = (b >> (8 * c)) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * std::clamp(t, 0.0, 1.0))) << (8 * c);
    }
    return out;
}

uint32_t Grey(double v)
{
    const uint32_t g = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    return g << 16 | g << 8 | g;
}

// Smooth value noise on an 8 x 8 lattice that wraps, so the texture tiles.
double Noise(const std::vector<double>& lattice, double u, double v)
{
    const double x = u * 8, y = v * 8;
    const int x0 = static_cast<int>(x) % 8, y0 = static_cast<int>(y) % 8, x1 = (x0 + 1) % 8, y1 = (y0 + 1) % 8;
    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = lattice[y0 * 8 + x0] + (lattice[y0 * 8 + x1] - lattice[y0 * 8 + x0]) * sx;
    const double bottom = lattice[y1 * 8 + x0] + (lattice[y1 * 8 + x1] - lattice[y1 * 8 + x0]) * sx;
    return top + (bottom - top) * sy;
}

// Bright lines where two wave fronts bend light together; integer frequencies make it tile and
// the phase turns once in 32 frames, so frame 31 runs on into frame 0.
double Caustic(double u, double v, int frame)
{
    const double p = kTau * frame / 32.0;
    const double a = 1 - std::fabs(std::sin(kTau * (2 * u + 0.25 * std::sin(kTau * 3 * v + p) + 0.1 * std::sin(p))));
    const double b = 1 - std::fabs(std::sin(kTau * (2 * v + 0.25 * std::sin(kTau * 2 * u - p) + 0.1 * std::cos(p))));
    return std::min(1.0, 1.4 * (std::pow(a, 4) + std::pow(b, 4)));
}

bool Colour(const std::string& text, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    out = static_cast<uint32_t>(v & 0xFFFFFF);
    return !text.empty() && *end == 0 && v <= 0xFFFFFF;
}

bool Make(const std::string& recipe, std::istringstream& args, Picture& p)
{
    const size_t n = static_cast<size_t>(p.w) * p.h;
    p.colour.assign(n, 0);
    std::string a, b;
    uint32_t c1 = 0, c2 = 0;
    auto each = [&p](auto f) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                f(x, y, (x + 0.5) / p.w, (y + 0.5) / p.h, static_cast<size_t>(y) * p.w + x);
    };
    if (recipe == "flat") {
        if (!(args >> a) || !Colour(a, c1))
            return false;
        std::fill(p.colour.begin(), p.colour.end(), c1);
    } else if (recipe == "noise") {
        int seed = 0;
        if (!(args >> a >> b >> seed) || !Colour(a, c1) || !Colour(b, c2))
            return false;
        platform::Rand15 random(static_cast<uint32_t>(seed));
        std::vector<double> lattice(64);
        for (double& l : lattice)
            l = random.Next() / 32767.0;
        each([&](int, int, double u, double v, size_t i) { p.colour[i] = Mix(c1, c2, 0.65 * Noise(lattice, u, v) + 0.35 * Noise(lattice, 2 * u, 2 * v)); });
    } else if (recipe == "gradient") {
        if (!(args >> a >> b) || !Colour(a, c1) || !Colour(b, c2))
            return false;
        each([&](int, int, double, double v, size_t i) { p.colour[i] = Mix(c1, c2, v); });
    } else if (recipe == "sprite" || recipe == "ring") {
        if (!(args >> a) || !Colour(a, c1))
            return false;
        std::fill(p.colour.begin(), p.colour.end(), c1);
        p.alpha.assign(n, 0);
        const bool ring = recipe == "ring";
        each([&](int, int, double u, double v, size_t i) {
            const double r = 2 * std::hypot(u - 0.5, v - 0.5);
            p.alpha[i] = Grey(ring ? 1 - std::fabs(r - 0.75) / 0.2 : 1 - r);
        });
    } else if (recipe == "ray") {
        if (!(args >> a) || !Colour(a, c1))
            return false;
        std::fill(p.colour.begin(), p.colour.end(), c1);
        p.alpha.assign(n, 0);
        // Brightest at the top edge, gone at the foot, soft at both sides.
        each([&](int, int, double u, double v, size_t i) { p.alpha[i] = Grey(std::pow(1 - v, 1.5) * std::sin(kTau / 2 * u)); });
    } else if (recipe == "stripes") {
        if (!(args >> a >> b) || !Colour(a, c1) || !Colour(b, c2))
            return false;
        each([&](int, int y, double, double, size_t i) { p.colour[i] = (y / 4) % 2 ? c2 : c1; });
    } else if (recipe == "caustic") {
        int frame = -1;
        if (!(args >> frame) || frame < 0 || frame > 31)
            return false;
        p.alpha.assign(n, 0);
        each([&](int, int, double u, double v, size_t i) {
            const double light = Caustic(u, v, frame);
            p.colour[i] = Mix(0x000000, 0xD8ECFF, light);
            p.alpha[i] = Grey(light);
        });
    } else {
        return false;
    }
    std::string extra;
    return !(args >> extra);
}

bool Write(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h)
{
    std::vector<uint8_t> bmp;
    return EncodeFrameBmp24(pixels, w, h, bmp) && platform::WriteWholeFileAtomic(path, bmp.data(), bmp.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: texgen MANIFEST OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "texgen: cannot read %s\n", platform::PrintableName(argv[1]).c_str());
        return 1;
    }
    const std::string outDir = argv[2];
    platform::MakeFolders(outDir);
    std::string line;
    int lineNo = 0, count = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string name, recipe;
        Picture p{0, 0, {}, {}};
        if (!(words >> name) || name[0] == '#')
            continue;
        if (!(words >> p.w >> p.h >> recipe) || p.w < 1 || p.h < 1 || p.w > 1024 || p.h > 1024 || !platform::IsBareName(name + "a.bmp") ||
            !Make(recipe, words, p)) {
            std::fprintf(stderr, "texgen: line %d: expected NAME W H RECIPE ARGS\n", lineNo);
            return 1;
        }
        if (!Write(outDir + "/" + name + ".bmp", p.colour, p.w, p.h) || (!p.alpha.empty() && !Write(outDir + "/" + name + "a.bmp", p.alpha, p.w, p.h))) {
            std::fprintf(stderr, "texgen: cannot write %s\n", platform::PrintableName(name).c_str());
            return 1;
        }
        ++count;
    }
    std::printf("textures %d\n", count);
    return 0;
}
