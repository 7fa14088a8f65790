// The graphics folder of the services and the bitmap error message box.
#include "Velmora/graphics/GxShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/gl/FakeDirect3D.h"
#include "dibutils/dibUtils.h"

namespace {

class RecordingMessages : public GxMessageServices {
public:
    // Each id has its own text, so a swap of caption and message would show in the recorded box.
    std::string LookupText(int32_t id) override { return id == 270 ? "Bitmap Error" : id == 273 ? "The picture could not be read." : "?"; }
    int32_t ShowMessageBox(const std::string& text, const std::string& caption) override
    {
        boxes.push_back(caption + "|" + text);
        // Differs from the 0 that ShowDibError answers without a box, so the two outcomes can be
        // told apart.
        return 1;
    }
    std::vector<std::string> boxes;
};

TEST(GxShell, BitmapErrorsShowTheMessageBoxWithTheNumberedCaption)
{
    RecordingMessages messages;
    InstallDibErrorHandling(&messages);
    GxServices services;
    services.reportError = ShowDibError;
    // Codes 1 and 10 are samples of the whole range that the install call sets.
    EXPECT_EQ(GetDibErrorText(1), kDibErrorTextId);
    EXPECT_EQ(GetDibErrorText(10), kDibErrorTextId);
    EXPECT_EQ(ReportDibError(services, kDibErrMemberRead, "arrow.bmp", "dibutils\\dibCUtils", 36), 1) << "the box's answer is the report's";
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0], "Bitmap Error 12010|The picture could not be read.");
    // The services are a local object and the pointer to them is global, so it must be cleared
    // before the test ends. It also sets up the case without a box.
    InstallDibErrorHandling(nullptr);
    EXPECT_EQ(ReportDibError(services, kDibErrMemberRead, "arrow.bmp", "dibutils\\dibCUtils", 36), 0);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

TEST(GxShell, TheRendererTakesTheGraphicsFolderOfTheLayersServices)
{
    {
        // The inner scope ends the fake and its renderer before the layer below is created.
        gxtest::ScopedFake none(gxtest::FakeConfig{}, true);
        GxRendererD3D8 r;
        EXPECT_EQ(r.folderName, "graphics");
        EXPECT_EQ(r.archiveName, "3d");
        EXPECT_EQ(r.readFromArchive, 0);
    }
    GxLayer3D3D layer(true);
    GxServices services;
    // Differs from the default "graphics" checked above, so a folder that was not passed on would
    // be noticed.
    services.graphicsFolder = "/opt/velmora/Graphics";
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, services)) << layer.LastError();
    EXPECT_EQ(layer.Renderer()->folderName, "/opt/velmora/Graphics");
    EXPECT_EQ(layer.Services().graphicsFolder, "/opt/velmora/Graphics");
}

} // namespace
