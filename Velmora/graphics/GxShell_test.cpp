// The shell services of the graphics core: the graphics folder and the bitmap error message box.
#include "Velmora/graphics/GxShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/FakeDirect3D.h"
#include "dibutils/dibUtils.h"

namespace {

class RecordingMessages : public GxMessageServices {
public:
    std::string LookupText(int32_t id) override { return id == 270 ? "Bitmap Error" : id == 273 ? "The picture could not be read." : "?"; }
    int32_t ShowMessageBox(const std::string& text, const std::string& caption) override
    {
        boxes.push_back(caption + "|" + text);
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
    EXPECT_EQ(GetDibErrorText(1), kDibErrorTextId);
    EXPECT_EQ(GetDibErrorText(10), kDibErrorTextId);
    EXPECT_EQ(ReportDibError(services, kDibErrMemberRead, "arrow.bmp", "dibutils\\dibCUtils", 36), 1) << "the box's answer is the report's";
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0], "Bitmap Error 12010|The picture could not be read.");
    InstallDibErrorHandling(nullptr);
    EXPECT_EQ(ReportDibError(services, kDibErrMemberRead, "arrow.bmp", "dibutils\\dibCUtils", 36), 0);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

TEST(GxShell, TheRendererCopiesTheGraphicsFolderAtConstruction)
{
    gxtest::ScopedFake none(gxtest::FakeConfig{}, true);
    EXPECT_EQ(GraphicsInstallPath(), "graphics");
    SetGraphicsInstallPath("/opt/velmora/Graphics");
    GxRendererD3D8 r;
    SetGraphicsInstallPath("graphics");
    EXPECT_EQ(r.folderName, "/opt/velmora/Graphics");
    EXPECT_EQ(r.archiveName, "3d");
    EXPECT_EQ(r.readFromArchive, 0);
}

} // namespace
