// texgen MANIFEST OUTDIR: writes the 3D world's bitmaps (24-bit ".bmp", an alpha channel as
// "NAMEa.bmp") from a manifest of lines "NAME W H RECIPE ARGS":
//   flat C, noise C1 C2 SEED, gradient C1 C2 (top to bottom), sprite C (alpha falling off from the
//   centre), ring C (an alpha ring), ray C (alpha fading from the top edge down, soft at the sides),
//   stripes C1 C2, caustic FRAME (frame 0..31 of a seamless,
//   tiling loop of light lines), clouds C SEED COVER (tiling cloud cover, alpha where the noise
//   passes 1 - COVER), puff C SEED (one soft, ragged cloud puff), streaks C SEED (tiling rain
//   streaks), foam C SEED (churned water, densest on the ribbon's centre line at the top),
//   band C (soft across its height), atlas COLUMNS FRAMES STYLE (animation frames in a square
//   grid of COLUMNS x COLUMNS cells; STYLE fire, smoke, splash, plume or flash), speckle C SEED
//   (scattered glints). Colours are 0xRRGGBB. Prints "textures N".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Four octaves of the lattice noise, in 0..1, tiling.
double Fbm(const std::vector<double>& lattice, double u, double v)
{
    double sum = 0, weight = 0, amplitude = 1;
    for (int octave = 0; octave < 4; ++octave) {
        const double scale = 1 << octave;
        sum += amplitude * Noise(lattice, u * scale, v * scale);
        weight += amplitude;
        amplitude *= 0.5;
    }
    return sum / weight;
}

std::vector<double> Lattice(int seed)
{
    platform::Rand15 random(static_cast<uint32_t>(seed));
    std::vector<double> lattice(64);
    for (double& l : lattice)
        l = random.Next() / 32767.0;
    return lattice;
}

// One cell of an animation: t runs 0..1 over the frames, (x, y) is -1..1 across the cell.
void AtlasCell(const std::string& style, double t, double x, double y, double n, uint32_t& colour, double& alpha)
{
    const double r = std::hypot(x, y);
    if (style == "fire") {
        const double radius = 0.25 + 0.7 * std::sqrt(t);
        const double edge = std::clamp((radius - r * (0.8 + 0.4 * n)) / 0.25, 0.0, 1.0);
        const uint32_t hot = Mix(0xFFF4C0, 0xFF8A20, std::min(1.0, r / radius + t));
        colour = Mix(hot, 0x505050, std::clamp(1.6 * t - 0.3, 0.0, 1.0));
        alpha = edge * (1 - 0.8 * t * t);
    } else if (style == "smoke") {
        const double radius = 0.45 + 0.5 * t;
        colour = Mix(0xFFB040, 0x5A5A5A, std::min(1.0, 2 * t));
        alpha = std::clamp((radius - r * (0.8 + 0.4 * n)) / 0.3, 0.0, 1.0) * (1 - t);
    } else if (style == "splash") {
        // A white burst that spreads, thins to a ring of foam and fades.
        const double radius = 0.45 + 0.5 * t, inner = std::max(0.0, 1.2 * t - 0.2) * radius;
        colour = 0xF4FAFF;
        alpha = std::clamp((radius - r) / 0.15, 0.0, 1.0) * std::clamp((r - inner) / 0.15 + (inner <= 0 ? 1 : 0), 0.0, 1.0) *
                (0.55 + 0.45 * n) * (1 - t * t);
    } else if (style == "plume") {
        const double height = std::sin(t * kTau / 2), top = 1 - 2 * height;
        const double width = 0.2 + 0.3 * t;
        colour = 0xF0F6FA;
        alpha = (y > top ? std::clamp(1 - std::fabs(x) / width, 0.0, 1.0) : 0) * (0.4 + 0.6 * n) * (1 - 0.5 * t);
    } else {
        const double rays = std::pow(std::fabs(std::cos(2 * std::atan2(y, x))), 8);
        colour = Mix(0xFFFFF0, 0xFFB040, r);
        alpha = std::clamp(1 - r / ((0.5 + 0.5 * rays) * (1 - 0.6 * t)), 0.0, 1.0);
    }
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
    } else if (recipe == "clouds" || recipe == "puff" || recipe == "streaks" || recipe == "foam" || recipe == "speckle") {
        int seed = 0;
        double cover = 0.5;
        // A speckle glint cell is an eighth of the picture, so it needs at least 8 pixels each way.
        if (!(args >> a >> seed) || !Colour(a, c1) || (recipe == "clouds" && !(args >> cover)) || (recipe == "speckle" && (p.w < 8 || p.h < 8)))
            return false;
        const std::vector<double> lattice = Lattice(seed);
        std::fill(p.colour.begin(), p.colour.end(), c1);
        p.alpha.assign(n, 0);
        platform::Rand15 random(static_cast<uint32_t>(seed) + 7);
        std::vector<double> glints(64);
        for (double& g : glints)
            g = random.Next() / 32767.0;
        each([&](int x, int y, double u, double v, size_t i) {
            const double f = Fbm(lattice, u, v);
            double al = 0;
            if (recipe == "clouds")
                al = std::clamp((f - (1 - cover)) / 0.25, 0.0, 1.0);
            else if (recipe == "puff")
                al = std::clamp((1 - 2 * std::hypot(u - 0.5, v - 0.5)) * (0.6 + 0.8 * f), 0.0, 1.0);
            else if (recipe == "streaks") {
                // Thin slanted streaks in columns, broken by the noise.
                const double slant = u * 8 + v * 0.5;
                const double line = 1 - std::min(1.0, 6 * std::fabs(slant - std::floor(slant) - 0.5));
                al = line > 0 && Noise(lattice, std::floor(slant) / 8, v * 0.5) > 0.45 ? 0.7 * line : 0;
            } else if (recipe == "foam")
                al = std::clamp((0.25 + 1.1 * f) * (1 - 0.7 * v), 0.0, 1.0);
            else {
                const int cell = (y * 8 / p.h) * 8 + (x * 8 / p.w);
                const double cx = (x % (p.w / 8) + 0.5) / (p.w / 8.0) - glints[cell], cy = (y % (p.h / 8) + 0.5) / (p.h / 8.0) - glints[63 - cell];
                al = std::clamp(1 - 4 * std::hypot(cx, cy), 0.0, 1.0);
            }
            p.alpha[i] = Grey(al);
        });
    } else if (recipe == "band") {
        if (!(args >> a) || !Colour(a, c1))
            return false;
        std::fill(p.colour.begin(), p.colour.end(), c1);
        p.alpha.assign(n, 0);
        each([&](int, int, double, double v, size_t i) { p.alpha[i] = Grey(std::sin(kTau / 2 * v)); });
    } else if (recipe == "atlas") {
        int columns = 0, frames = 0;
        std::string style;
        if (!(args >> columns >> frames >> style) || columns < 1 || columns > 16 || frames < 1 || frames > columns * columns ||
            (style != "fire" && style != "smoke" && style != "splash" && style != "plume" && style != "flash"))
            return false;
        const std::vector<double> lattice = Lattice(columns * 31 + frames);
        p.alpha.assign(n, 0);
        each([&](int, int, double u, double v, size_t i) {
            // Cells are a 1 / COLUMNS share of the texture each way, as the drawing reads them.
            const double gx = u * columns, gy = v * columns;
            const int frame = static_cast<int>(gy) * columns + static_cast<int>(gx);
            if (frame >= frames)
                return;
            const double cx = 2 * (gx - std::floor(gx)) - 1, cy = 2 * (gy - std::floor(gy)) - 1;
            const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0;
            uint32_t colour = 0;
            double al = 0;
            AtlasCell(style, t, cx, cy, Fbm(lattice, (cx + 1) / 4 + 0.1 * frame, (cy + 1) / 4), colour, al);
            p.colour[i] = colour;
            p.alpha[i] = Grey(al);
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
    // Read whole through the file layer, which opens only regular files: a pipe or a device
    // would hold the reader.
    std::vector<uint8_t> source;
    if (!platform::ReadWholeFile(argv[1], source, size_t(16) << 20)) {
        std::fprintf(stderr, "texgen: cannot read %s\n", platform::PrintableName(argv[1]).c_str());
        return 1;
    }
    std::istringstream in(std::string(source.begin(), source.end()));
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
