// Test support: a small tinted font served by a test layer, every glyph 8 wide with spacing 1
// (advance 9) and 12 high, its description written into a folder of the caller's.
#pragma once
#include <fstream>
#include <memory>
#include <string>

#include "Pravel/Font.h"
#include "Pravel/ToolkitTesting.h"
#include "Velmora/graphics/GxLayer3D3DTesting.h"
#include "platform/Paths.h"

inline std::unique_ptr<Font> MakeTestFont(TestLayer& layer, const std::string& dir)
{
    platform::MakeFolders(dir);
    std::ofstream(dir + "/ctlfont.dim", std::ios::binary)
        << "font Ctl\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n";
    layer.Serve(dir + "/ctlfont.bmp", [](TestLayer& l) { return l.Filled(256, 256, 8, 255); });
    layer.Serve("ctlfont.bmp", [](TestLayer& l) { return l.Filled(256, 256, 8, 255); });
    return std::make_unique<Font>((dir + "/ctlfont.bmp").c_str(), 1, Font::OnFailure::Report);
}

// The toolkit started on a test layer with the test font as its default one.
struct TestFontWorld {
    TestLayer layer;
    std::unique_ptr<Font> font;
    explicit TestFontWorld(const std::string& dir)
    {
        StartToolkitOn(layer);
        font = MakeTestFont(layer, dir);
        SetDefaultFont(font.get());
    }
};
