// imgcheck FILE [--to OUT.bmp]: loads a picture the way the game does (display in R5G6B5) and
// prints "WIDTH HEIGHT BITS", or the bitmap utilities' numbered error with exit status 1;
// --to also writes the loaded picture as a 24-bit BMP.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"

namespace {

int32_t PrintError(int32_t, int32_t code, const char* fileName, const char* unit, int32_t line)
{
    std::printf("error %d (code %d) for %s in %s line %d\n", code, code - 12000, fileName, unit, line);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: imgcheck FILE [--to OUT.bmp]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--to") == 0) {
            if (i + 1 >= argc || !output.empty())
                return Usage();
            output = argv[++i];
        } else if (input.empty()) {
            input = argv[i];
        } else {
            return Usage();
        }
    }
    if (input.empty())
        return Usage();

    GxServices services;
    services.reportError = PrintError;
    const int32_t mode = kPixelMode565;
    DibPicture picture;
    const bool loaded = IsJpegName(input) ? LoadJpegPicture(services, input, true, picture)
                                          : LoadBmpPicture(services, input, false, mode, picture);
    if (!loaded) {
        // The loaders stay silent about a file that is not there; say so here.
        std::vector<uint8_t> probe;
        if (!platform::ReadWholeFile(input, probe, kDibMaxFileBytes))
            std::printf("cannot read %s\n", input.c_str());
        return 1;
    }
    std::printf("%d %d %d\n", picture.width, picture.height, picture.bitsPerPixel);
    if (output.empty())
        return 0;
    std::vector<uint8_t> bytes;
    if (!EncodeBmp24(picture, mode, bytes)) {
        std::printf("no pixels to write for %s\n", input.c_str());
        return 1;
    }
    if (!platform::WriteWholeFileAtomic(output, bytes.data(), bytes.size())) {
        std::printf("cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
