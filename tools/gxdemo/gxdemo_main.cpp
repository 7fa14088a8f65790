// gxdemo: checks the display on a machine. Opens the 2D layer at 800 x 600 (a window, or
// off-screen with SDL_VIDEODRIVER=offscreen), draws images, a transparent copy and the cursor
// for a few frames, and with --dump FILE.bmp writes the last presented frame as a 24-bit BMP.
// With --graphics DIR it reads the real archives of an install's graphics folder: the cursors
// from "cursor" and the frame counter's digits from "shared".
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kNavy = 0x402010;
constexpr uint32_t kMagentaKey = 0xFF00FF;

void Usage()
{
    std::fprintf(stderr, "usage: gxdemo [--frames N] [--dump FILE.bmp] [--graphics DIR]\n");
}

// The last presented frame as a 24-bit BMP.
bool WriteFrameBmp(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint8_t> bytes;
    return EncodeFrameBmp24(pixels, width, height, bytes) &&
           platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

// The demo cursor: an arrow on the magenta key, written where the folder archive "cursor" finds it.
bool WriteCursorArchive(const std::string& root)
{
    DibPicture arrow;
    arrow.width = 16;
    arrow.height = 16;
    arrow.bitsPerPixel = 32;
    arrow.pitch = 64;
    arrow.pixels.assign(64 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t c = kMagentaKey;
            if (x <= y && x + y / 2 < 14)
                c = (x == 0 || x == y || x + y / 2 == 13) ? 0x000000 : 0xFFFFFF;
            std::memcpy(&arrow.pixels[static_cast<size_t>(y) * 64 + x * 4], &c, 4);
        }
    std::vector<uint8_t> bytes;
    const std::string folder = platform::JoinPath(root, "cursor");
    return EncodeBmp24(arrow, kPixelMode32, bytes) && platform::MakeFolders(folder) &&
           platform::WriteWholeFileAtomic(platform::JoinPath(folder, "arrow.bmp"), bytes.data(), bytes.size());
}

// Digit glyphs for the frame counter: ten 9 x 15 seven-segment figures side by side, in the
// folder archive "shared" where the layer looks for them.
bool WriteDigitsArchive(const std::string& root)
{
    struct Segment {
        int x1, y1, x2, y2;
    };
    const Segment seg[7] = {{1, 0, 7, 1}, {7, 1, 8, 7}, {7, 7, 8, 13}, {1, 13, 7, 14}, {0, 7, 1, 13}, {0, 1, 1, 7}, {1, 7, 7, 7}};
    const char* const lit[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    DibPicture digits;
    digits.width = 90;
    digits.height = 15;
    digits.bitsPerPixel = 32;
    digits.pitch = 90 * 4;
    digits.pixels.assign(static_cast<size_t>(digits.pitch) * 15, 0);
    for (int d = 0; d < 10; ++d)
        for (const char* c = lit[d]; *c; ++c) {
            const Segment& s = seg[*c - 'a'];
            for (int y = s.y1; y <= s.y2; ++y)
                for (int x = s.x1; x <= s.x2; ++x) {
                    uint8_t* p = &digits.pixels[static_cast<size_t>(y) * digits.pitch + (d * 9 + x) * 4];
                    p[0] = p[1] = 0xFF; // yellow: red and green
                }
        }
    std::vector<uint8_t> bytes;
    const std::string folder = platform::JoinPath(root, "shared");
    return EncodeBmp24(digits, kPixelMode32, bytes) && platform::MakeFolders(folder) &&
           platform::WriteWholeFileAtomic(platform::JoinPath(folder, "digits.bmp"), bytes.data(), bytes.size());
}

// A 16-bit sprite: a ring and a cross on the colour key, so its copy is transparent around them.
GxImage3* MakeSprite(GxLayer3D3D& layer)
{
    GxImage3* sprite = layer.CreateImage(96, 96, 16, kGxImageMemory, nullptr);
    const uint16_t key = layer.ColourKey();
    for (int y = 0; y < sprite->height; ++y)
        for (int x = 0; x < sprite->width; ++x)
            reinterpret_cast<uint16_t*>(sprite->pixels + y * sprite->pitch)[x] = key;
    layer.PushDrawState();
    layer.SetColor(0x00C0FF);
    layer.SetPenWidth(6);
    layer.DrawCircle(sprite, 48, 48, 36);
    layer.SetColor(0x00FF40);
    layer.SetPenWidth(3);
    layer.DrawLine(sprite, 20, 48, 76, 48);
    layer.DrawLine(sprite, 48, 20, 48, 76);
    layer.PopDrawState();
    return sprite;
}

// An 8-bit image with a grey-to-blue palette: exercises the palette copy.
GxImage3* MakePaletteImage(GxLayer3D3D& layer)
{
    GxImage3* image = layer.CreateImage(128, 64, 8, kGxImageMemory, nullptr);
    uint8_t entries[256 * 4];
    for (int i = 0; i < 256; ++i) {
        entries[4 * i] = static_cast<uint8_t>(i);            // blue
        entries[4 * i + 1] = static_cast<uint8_t>(i / 2);    // green
        entries[4 * i + 2] = static_cast<uint8_t>(255 - i);  // red
        entries[4 * i + 3] = 0;
    }
    layer.SetPalette(image, entries, 0);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            image->pixels[y * image->pitch + x] = static_cast<uint8_t>(x * 2);
    return image;
}

// The archives and members the layer reads at start must be there, or the demo would show
// nothing of them.
bool HasLayerArchives(GxArchiveReader& reader, const std::string& folder)
{
    bool ok = true;
    reader.PushArchive();
    const struct {
        const char* archive;
        const char* member;
    } wanted[] = {{"cursor", "arrow.bmp"}, {"shared", "digits.bmp"}};
    for (const auto& w : wanted) {
        std::vector<uint8_t> bytes;
        if (!reader.SelectArchive(w.archive)) {
            std::fprintf(stderr, "gxdemo: %s has no archive \"%s\" (%s.ndx)\n", folder.c_str(), w.archive, w.archive);
            ok = false;
        } else if (!reader.ReadArchiveMember(w.member, bytes)) {
            std::fprintf(stderr, "gxdemo: the archive \"%s\" in %s has no \"%s\"\n", w.archive, folder.c_str(), w.member);
            ok = false;
        }
    }
    reader.PopArchive();
    return ok;
}

// The presented pixel (0x00RRGGBB) near the 16-bit pixel of the pixel mode's format.
bool SameColour(uint32_t presented, uint16_t pixel, int32_t pixelMode)
{
    const int r = pixelMode == kPixelMode565 ? (pixel >> 8) & 0xF8 : (pixel >> 7) & 0xF8;
    const int g = pixelMode == kPixelMode565 ? (pixel >> 3) & 0xFC : (pixel >> 2) & 0xF8;
    const int b = (pixel << 3) & 0xF8;
    return std::abs(int((presented >> 16) & 0xFF) - r) <= 8 && std::abs(int((presented >> 8) & 0xFF) - g) <= 8 &&
           std::abs(int(presented & 0xFF) - b) <= 8;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 30;
    std::string dump;
    std::string graphics;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dump") && i + 1 < argc)
            dump = argv[++i];
        else if (!std::strcmp(argv[i], "--graphics") && i + 1 < argc)
            graphics = argv[++i];
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else {
            Usage();
            return 2;
        }
    }

    // The cursor comes from the install's archives, or from a loose-folder archive that the demo
    // writes for itself.
    GxIndexArchiveReader indexReader;
    FolderArchiveReader folderReader;
    GxServices services;
    std::string archiveRoot;
    bool haveCursor = false;
    if (!graphics.empty()) {
        services.archive = &indexReader;
        indexReader.SetArchiveDirectory(graphics.c_str());
        if (!HasLayerArchives(indexReader, graphics))
            return 1;
        haveCursor = true;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        archiveRoot = platform::JoinPath(tmp && *tmp ? tmp : "/tmp", "gxdemo-" + std::to_string(getpid()));
        haveCursor = WriteCursorArchive(archiveRoot) && WriteDigitsArchive(archiveRoot);
        services.archive = &folderReader;
        folderReader.SetArchiveDirectory(archiveRoot.c_str());
    }

    // The cursor circles the screen, one step a frame.
    int frame = 0;
    services.cursorPosition = [&frame](int32_t& x, int32_t& y) {
        x = 400 + static_cast<int32_t>(200 * std::cos(frame * 0.1));
        y = 300 + static_cast<int32_t>(120 * std::sin(frame * 0.1));
        return true;
    };
    GxLayer3D3D layer(true);
    const DisplayChoice choice{0, 0, 1};
    if (!layer.Init(nullptr, haveCursor, &choice, services)) {
        std::fprintf(stderr, "gxdemo: the display did not open: %s", layer.LastError());
        return 1;
    }
    layer.SetFpsOverlay(true);
    if (!graphics.empty() && !layer.CursorImage()) {
        std::fprintf(stderr, "gxdemo: \"arrow.bmp\" did not load from the archive \"cursor\" in %s\n", graphics.c_str());
        return 1;
    }
    std::printf("gxdemo: %d x %d, pixel mode %d, adapter \"%s\"\n", layer.ScreenWidth(), layer.ScreenHeight(), layer.PixelMode(),
                layer.Renderer()->Adapter(0) ? layer.Renderer()->Adapter(0)->identifier.description : "?");

    GxImage3* sprite = MakeSprite(layer);
    GxImage3* palette = MakePaletteImage(layer);

    // Closing the window ends the demo: the default procedure answers it with the quit message.
    platform::AppWindow* app = platform::AttachAppWindow(layer.Renderer()->Device()->GetWindow(), platform::DefaultWindowProcedure);
    bool quit = false;
    for (frame = 0; frame < frames && !quit; ++frame) {
        platform::WindowMessage m;
        while (platform::PeekWindowMessage(m, true)) {
            if (m.message == platform::WM_QUIT)
                quit = true;
            else
                platform::DispatchWindowMessage(m);
        }
        if (frame == frames - 1)
            layer.Renderer()->Device()->SetKeepPresentedFrame(true);
        // The install's other start-up cursors take turns.
        if (!graphics.empty() && frame % 10 == 0) {
            static const char* const cursors[] = {"arrow.bmp", "hourglass.bmp", "hand.bmp"};
            layer.SetCursor(cursors[(frame / 10) % 3], false);
        }
        GxImage3* screen = layer.LockScreen();
        layer.SetFillMode(2);
        layer.SetBackColor(kNavy);
        layer.FillRectangle(screen, 0, 0, layer.ScreenWidth() - 1, layer.ScreenHeight() - 1);
        layer.DrawImageAt(palette, 40, 40, false);
        // The same sprite opaque and transparent, side by side.
        layer.DrawImageAt(sprite, 220, 40, false);
        layer.DrawImageAt(sprite, 340 + frame * 4, 40, true);
        layer.SetColor(0xFFFFFF);
        layer.SetPenWidth(1);
        layer.DrawRectangle(screen, 20, 20, layer.ScreenWidth() - 21, layer.ScreenHeight() - 21);
        layer.SetFillMode(1);
        layer.SetBackColor(0x0000FF);
        layer.FillRectangle(screen, 40, 200, 300, 320);
        layer.UnlockScreen();
        layer.Flip();
        platform::SleepMilliseconds(std::getenv("SDL_VIDEODRIVER") && !std::strcmp(std::getenv("SDL_VIDEODRIVER"), "offscreen") ? 0 : 16);
    }

    int status = 0;
    if (!dump.empty()) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!layer.Renderer()->Device()->GetPresentedFrame(pixels, w, h) || !WriteFrameBmp(dump, pixels, w, h)) {
            std::fprintf(stderr, "gxdemo: could not write %s\n", dump.c_str());
            status = 1;
        } else {
            std::printf("gxdemo: wrote %s (%d x %d)\n", dump.c_str(), w, h);
        }
    }
    // The archive's cursor must show at its hot spot in the last frame.
    if (!graphics.empty() && layer.CursorImage() && layer.LockImage(layer.CursorImage())) {
        GxImage3* cursor = layer.CursorImage();
        const GxPoint hot = layer.CursorHotSpot();
        frame = std::max(0, frame - 1); // the place of the last frame drawn
        GxPoint at{0, 0};
        services.cursorPosition(at.x, at.y);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (hot.x < cursor->width && hot.y < cursor->height && cursor->bitsPerPixel == 16 && at.x >= 0 && at.y >= 0 &&
            layer.Renderer()->Device()->GetPresentedFrame(pixels, w, h) && at.x < w && at.y < h) {
            const uint16_t want = reinterpret_cast<const uint16_t*>(cursor->pixels + hot.y * cursor->pitch)[hot.x];
            if (want != layer.ColourKey() && !SameColour(pixels[static_cast<size_t>(at.y) * w + at.x], want, layer.PixelMode())) {
                std::fprintf(stderr, "gxdemo: the cursor %s is not drawn at (%d, %d)\n", layer.GetCursorName().c_str(), at.x, at.y);
                status = 1;
            }
        }
        layer.UnlockImage(cursor);
    }
    layer.FreeImage(sprite);
    layer.FreeImage(palette);
    platform::DestroyAppWindow(app);
    if (archiveRoot.empty())
        return status;
    std::remove(platform::JoinPath(platform::JoinPath(archiveRoot, "cursor"), "arrow.bmp").c_str());
    std::remove(platform::JoinPath(archiveRoot, "cursor").c_str());
    std::remove(platform::JoinPath(platform::JoinPath(archiveRoot, "shared"), "digits.bmp").c_str());
    std::remove(platform::JoinPath(archiveRoot, "shared").c_str());
    std::remove(archiveRoot.c_str());
    return status;
}
