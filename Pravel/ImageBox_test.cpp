// Image boxes and screen-scaled loading: shown as given or through an owned copy, and strips
// scaled frame by frame to the display.
#include "Pravel/ImageBox.h"

#include "Pravel/ControlsTesting.h"

namespace {

class ImageBoxes : public ControlsTest {};

} // namespace

TEST_F(ImageBoxes, AnImageOfTheBoxSizeIsShownWithoutACopy)
{
    auto* box = new ImageBox(panel.get(), 60, 10, 10, 40, 30, 0);
    GxImage3* exact = layer.Filled(40, 30, 16, 5);
    box->SetImage(exact);
    EXPECT_EQ(box->Shown(), exact);
    EXPECT_FALSE(box->OwnsCopy());
    box->SetImage(nullptr);
    EXPECT_EQ(box->Shown(), nullptr);
    EXPECT_EQ(TestLayer::Pixel16(exact, 39, 29), 5) << "not freed by the box";

    GxImage3* other = layer.Filled(80, 60, 16, 9);
    box->SetImage(other);
    ASSERT_NE(box->Shown(), other);
    EXPECT_TRUE(box->OwnsCopy());
    EXPECT_EQ((std::vector<int32_t>{box->Shown()->width, box->Shown()->height}), (std::vector<int32_t>{40, 30}));
    // A filtered copy: a plain picture stays (nearly) the same colour.
    EXPECT_NEAR(TestLayer::Pixel16(box->Shown(), 20, 20), 9, 1);
    box->SetImage(exact); // frees the copy
    EXPECT_EQ(box->Shown(), exact);
    delete box;
    layer.FreeImage(other);
    layer.FreeImage(exact);
}

TEST_F(ImageBoxes, StripsAreScaledFrameByFrameToTheDisplay)
{
    ServeStrip("strip.bmp", 100, 20, 3); // 100 x 62
    layer.Serve("pic.bmp", [](TestLayer& l) { return l.Filled(200, 100, 16, 3); });
    struct Case {
        const char* name;
        int32_t frames, displayW, displayH, w, h;
    };
    const Case cases[] = {
        {"strip.bmp", 3, 1024, 768, 128, 77}, {"strip.bmp", 3, 800, 600, 100, 62}, {"strip.bmp", 3, 640, 480, 80, 50},
        {"pic.bmp", -1, 1024, 768, 256, 128}, {"pic.bmp", -1, 640, 480, 160, 80},
        {"strip.bmp", 70, 1024, 768, 100, 62}, // frames taller than the strip: left as loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.frames << " at " << c.displayW);
        GxImage3* image = LoadImageScaledToScreen(c.name, c.frames, c.displayW, c.displayH);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ((std::vector<int32_t>{image->width, image->height}), (std::vector<int32_t>{c.w, c.h}));
        layer.FreeImage(image);
    }
    // Each frame keeps its own rows, with one-pixel gaps between them.
    GxImage3* image = LoadImageScaledToScreen("strip.bmp", 3, 1024, 768);
    std::vector<uint16_t> column;
    for (int32_t y : {0, 24, 25, 26, 50, 51, 52, 76})
        column.push_back(TestLayer::Pixel16(image, 60, y));
    EXPECT_EQ(column, (std::vector<uint16_t>{1, 1, 0, 2, 2, 0, 3, 3}));
    layer.FreeImage(image);
    EXPECT_EQ(LoadImageScaledToScreen("absent.bmp", 3, 1024, 768), nullptr);
}
