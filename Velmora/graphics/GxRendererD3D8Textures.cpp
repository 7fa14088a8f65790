// Textures from bitmaps: "NAME.bmp" with an optional alpha bitmap "NAMEa.bmp", colour-keyed
// palettes, bump maps from height bitmaps, and the mip levels filled from the whole picture.
#include <algorithm>
#include <cstring>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "dibutils/dibRaw.h"
#include "platform/DebugSink.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

using namespace platform::gl;

namespace {

// Turns bitmap files into Direct3D textures. LoadTextureFile pulls raw bytes through
// ReadTextureBytes, from the selected archive or the texture folder, and parses them. It then
// either hands a 24-bit height picture to FillBump or builds one full-size ARGB array. That array
// is the common form for alpha bitmaps, keyed palettes and plain pictures, and FillLevel scales it
// into a mip level and packs it in the chosen format. The renderer's device and texture formats
// must be set before a load.
constexpr size_t kMaxTextureFile = size_t(64) << 20;

// V8U8 from the blue byte of each pixel as a height: du across, dv down. Edge pixels stand in
// for their missing neighbours.
void FillBump(Texture* t, const DibInfo& info)
{
    // Precondition: the picture is 24-bit, because the height lookup steps three bytes per pixel;
    // LoadTextureFile checks this before calling.
    LockedRect lr;
    if (t->LockRect(0, &lr, nullptr, 0) != D3D_OK)
        return;
    const int32_t w = info.width, h = info.height;
    auto height = [&info](int32_t x, int32_t y) { return static_cast<int32_t>(DibRow(info, y)[static_cast<size_t>(x) * 3]); };
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = height(x, y);
            const int32_t l = x > 0 ? height(x - 1, y) : c, r = x + 1 < w ? height(x + 1, y) : c;
            const int32_t a = y > 0 ? height(x, y - 1) : c, b = y + 1 < h ? height(x, y + 1) : c;
            // A pixel lower than both neighbours uses l - c, since l - r would cancel out: with l
            // = 50, c = 10, r = 50 the plain difference is 0, but this gives 40. Other pixels use
            // the difference across them, so a lone peak gets 0.
            const int32_t du = (c < l && c < r) ? l - c : l - r;
            row[x * 2] = static_cast<uint8_t>(du & 0xFF);
            row[x * 2 + 1] = static_cast<uint8_t>((a - b) & 0xFF);
        }
    }
    t->UnlockRect(0);
}

// One level from the whole picture: the picture's pixels averaged over each level pixel's area,
// or the nearest one when filtering is off.
bool FillLevel(Texture* t, uint32_t level, const std::vector<uint32_t>& argb, int32_t w, int32_t h, bool point)
{
    SurfaceDesc d;
    LockedRect lr;
    // The description is read first, so a level that can't be described is never locked and the
    // early return leaves no lock behind.
    if (t->GetLevelDesc(level, &d) != D3D_OK || t->LockRect(level, &lr, nullptr, 0) != D3D_OK)
        return false;
    const uint32_t bpp = BytesPerPixel(d.format);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x) {
            // The product is taken in 64 bits so that it can't overflow before the division. With
            // w = 5 and a level 2 wide, pixel 0 covers source columns 0 to 1 and pixel 1 covers 2
            // to 4, so no column is skipped or counted twice.
            const int32_t x0 = static_cast<int32_t>(static_cast<uint64_t>(x) * static_cast<uint32_t>(w) / d.width);
            const int32_t y0 = static_cast<int32_t>(static_cast<uint64_t>(y) * static_cast<uint32_t>(h) / d.height);
            uint32_t value = argb[static_cast<size_t>(y0) * static_cast<size_t>(w) + static_cast<size_t>(x0)];
            if (!point) {
                // At least one source pixel is kept even where the level is larger than the
                // picture; without the max, the area could be empty and n would be 0 in the
                // division below.
                const int32_t x1 = std::max(x0 + 1, static_cast<int32_t>(static_cast<uint64_t>(x + 1) * static_cast<uint32_t>(w) / d.width));
                const int32_t y1 = std::max(y0 + 1, static_cast<int32_t>(static_cast<uint64_t>(y + 1) * static_cast<uint32_t>(h) / d.height));
                uint64_t sum[4] = {};
                for (int32_t sy = y0; sy < y1; ++sy)
                    for (int32_t sx = x0; sx < x1; ++sx) {
                        const uint32_t p = argb[static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)];
                        for (int c = 0; c < 4; ++c)
                            sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
                value = 0;
                // Adding n / 2 rounds to nearest: channel values 255, 0, 0, 255 sum to 510, and
                // (510 + 2) / 4 gives 128 rather than 127.
                for (int c = 0; c < 4; ++c)
                    value |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (8 * c);
            }
            PackPixel(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch) + x * bpp, d.format, value);
        }
    t->UnlockRect(level);
    return true;
}

} // namespace

// An archive read is final: when the member isn't found there, the folder isn't tried.
bool GxRendererD3D8::ReadTextureBytes(const std::string& fileName, std::vector<uint8_t>& bytes)
{
    // Texture names come from model files: they never leave their folder.
    if (!platform::IsBareName(fileName))
        return false;
    if (readFromArchive && archive) {
        archive->PushArchiveDirectory();
        archive->PushArchive();
        archive->SetArchiveDirectory(folderName.c_str());
        // The result is held in ok so that both pops run on failure too, in the reverse order of
        // the pushes, which gives the archive's other users back their selection.
        bool ok = archive->SelectArchive(archiveName.c_str()) && archive->ReadArchiveMember(fileName.c_str(), bytes);
        archive->PopArchive();
        archive->PopArchiveDirectory();
        return ok;
    }
    const std::optional<std::string> path = platform::ResolvePath(platform::JoinPath(textureFolder.empty() ? "." : textureFolder, fileName));
    return path && platform::ReadWholeFile(*path, bytes, kMaxTextureFile);
}

GxTextureHandle GxRendererD3D8::LoadTextureFile(const char* name, uint32_t flags)
{
    if (!m_device || !name)
        return nullptr;
    std::vector<uint8_t> mainBytes, alphaBytes;
    if (!ReadTextureBytes(std::string(name) + ".bmp", mainBytes))
        return nullptr;
    const GxServices services;
    DibInfo main, alpha;
    if (!ParseDibBytes(services, mainBytes.data(), mainBytes.size(), name, main))
        return nullptr;
    if (!main.pixelData || (main.bitCount != 8 && main.bitCount != 24)) {
        platform::DebugPrintf("Texture %s: only 8- and 24-bit bitmaps\n", name);
        return nullptr;
    }
    // A missing or unparsable alpha bitmap isn't an error; the picture then loads as if it had
    // none.
    const bool haveAlpha = ReadTextureBytes(std::string(name) + "a.bmp", alphaBytes) &&
                           ParseDibBytes(services, alphaBytes.data(), alphaBytes.size(), name, alpha) && alpha.pixelData;
    const uint32_t w = static_cast<uint32_t>(main.width), h = static_cast<uint32_t>(main.height);

    // Flag 0x400 asks for a bump map, which has a single level and ignores the alpha bitmap and
    // the mip flag.
    if (flags & 0x400) {
        if (main.bitCount != 24)
            return nullptr;
        Texture* t = nullptr;
        if (m_device->CreateTexture(w, h, 1, 0, FMT_V8U8, POOL_MANAGED, &t) != D3D_OK)
            return nullptr;
        FillBump(t, main);
        return t;
    }

    std::vector<uint32_t> argb;
    bool keyed = false;
    if (haveAlpha) {
        if (!DibToArgb(main, &alpha, argb))
            return nullptr;
    } else if (main.bitCount == 8) {
        std::vector<uint32_t> palette;
        // The return value tells whether the palette held a key colour, and that alone moves an
        // 8-bit picture without an alpha bitmap to the alpha format.
        keyed = DibPaletteArgb(main, palette);
        argb.resize(static_cast<size_t>(w) * h);
        for (int32_t y = 0; y < main.height; ++y) {
            const uint8_t* row = DibRow(main, y);
            // Indices past the end of a short palette become opaque black instead of reading
            // beyond it.
            for (uint32_t x = 0; x < w; ++x)
                argb[static_cast<size_t>(y) * w + x] = row[x] < palette.size() ? palette[row[x]] : 0xFF000000u;
        }
    } else if (!DibToArgb(main, nullptr, argb)) {
        return nullptr;
    }
    // Falls back to 32-bit ARGB when the chosen format is unset, has no whole byte size or is
    // palettized, as FillLevel writes colours and not indices.
    Format format = haveAlpha || keyed ? alphaTextureFormat : opaqueTextureFormat;
    if (format == FMT_UNKNOWN || BytesPerPixel(format) == 0 || format == FMT_P8)
        format = FMT_A8R8G8B8;
    Texture* t = nullptr;
    // Flag 0x8 passes a level count of 0, which makes Direct3D create the full chain down to 1 x
    // 1; otherwise there is one level.
    if (m_device->CreateTexture(w, h, (flags & 0x8) ? 0 : 1, 0, format, POOL_MANAGED, &t) != D3D_OK)
        return nullptr;
    // Levels are taken from the full picture and not from the level above, so rounding doesn't
    // build up down the chain. Flag 0x800 picks nearest pixels.
    for (uint32_t level = 0; level < t->GetLevelCount(); ++level)
        if (!FillLevel(t, level, argb, main.width, main.height, (flags & 0x800) != 0)) {
            t->Release();
            return nullptr;
        }
    // The caller owns the returned reference and must release it.
    return t;
}
