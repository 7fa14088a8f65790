// fontgen FONT.ttf PIXELS CELL_WIDTH CELL_HEIGHT OUT_BASE [NAME]: writes OUT_BASE.bmp and OUT_BASE.dim.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/fontgen/FontSheet.h"

// Renders the sheet in memory and writes files only if that worked; both steps share one error
// text. Status 2 means too few arguments, 1 a failed step.
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: fontgen FONT.ttf PIXELS CELL_WIDTH CELL_HEIGHT OUT_BASE [NAME]\n");
        return 2;
    }
    const std::string base = argv[5];
    const size_t slash = base.find_last_of('/');
    // Without NAME the last part of OUT_BASE serves: "out/plain" gives "plain".
    const std::string name = argc > 6 ? argv[6] : base.substr(slash == std::string::npos ? 0 : slash + 1);
    FontSheet sheet;
    std::string error;
    if (!RenderFontSheet(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), name, sheet, &error) ||
        !WriteFontFiles(sheet, base, &error)) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
