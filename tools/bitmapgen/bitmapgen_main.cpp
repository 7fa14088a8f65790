// bitmapgen MANIFEST OUTDIR [--preview]: draws every bitmap of the manifest as a 24-bit ".bmp"
// (alpha pictures of textures as 8-bit grey)
// into OUTDIR/<archive>/<name>; --preview also prints each as text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "tools/bitmapgen/BitmapGen.h"
#include "tools/bitmapgen/StationPanels.h"

namespace {

// Prints one character per pixel and one text line per row, starting at y = 0, so an 800 x 550
// panel gives 550 lines of 800 characters.
void Preview(const BitmapEntry& e, const DibPicture& p)
{
    std::printf("%s/%s %d x %d\n", e.archive.c_str(), e.name.c_str(), e.width, e.height);
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const uint32_t c = PixelAt(p, x, y);
            // The hot spot is tested first, so its pixel shows as '@' whatever its colour;
            // hasHotSpot keeps hotX and hotY from marking an entry that has none.
            std::putchar(e.hasHotSpot && x == e.hotX && y == e.hotY ? '@' : c == kBitmapKey ? '.' : c == kBitmapBlack ? '#' : c == kBitmapWhite ? 'o' : '+');
        }
        std::putchar('\n');
    }
}

} // namespace

// Returns 2 for a bad command line, 1 at the first failure and 0 when all entries are written.
// Files written before a failure stay in OUTDIR.
int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--preview") != 0)) {
        std::fprintf(stderr, "usage: bitmapgen MANIFEST OUTDIR [--preview]\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!platform::ReadWholeFile(argv[1], text, size_t(1) << 20)) {
        std::fprintf(stderr, "bitmapgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<BitmapEntry> entries;
    std::string why;
    // The view carries its own length, so the bytes need no terminating zero.
    if (!ParseBitmapManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), entries, &why)) {
        std::fprintf(stderr, "bitmapgen: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    for (const BitmapEntry& e : entries) {
        DibPicture picture;
        std::vector<uint8_t> bytes;
        if (!DrawBitmapEntry(e, picture, &why)) {
            std::fprintf(stderr, "bitmapgen: %s\n", why.c_str());
            return 1;
        }
        // The grey encoder reports no failure, so only the 24-bit branch is checked.
        if (EncodesAsGrey(e))
            bytes = EncodeGreyBmp8(picture);
        else if (!EncodeBmp24(picture, kPixelMode32, bytes)) {
            std::fprintf(stderr, "bitmapgen: %s\n", why.c_str());
            return 1;
        }
        const std::string folder = platform::JoinPath(argv[2], e.archive);
        const std::string path = platform::JoinPath(folder, e.name);
        // The folder must exist before the file goes into it; if making it fails, || skips the
        // write.
        if (!platform::MakeFolders(folder) || !platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "bitmapgen: cannot write %s\n", path.c_str());
            return 1;
        }
        // Four arguments can only mean --preview here, as the check at the top turned away
        // anything else.
        if (argc == 4)
            Preview(e, picture);
    }
    return 0;
}
