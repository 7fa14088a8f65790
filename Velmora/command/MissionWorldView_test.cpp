#include "Velmora/command/MissionWorldView.h"

#include <gtest/gtest.h>

#include <string>

#include "Pravel/FontTesting.h"

#include "Velmora/command/HostServices.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldView.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "stations/StationPublic.h"

namespace {

ViewRenderer* AskService516()
{
    intptr_t value = 0;
    if (!HostServiceValue(DLLSERVICE_VIEWRENDERER, nullptr, &value) || value == 0)
        return reinterpret_cast<ViewRenderer*>(-1);
    return reinterpret_cast<DLLServiceViewRenderer>(value)();
}

TEST(MissionWorldView, StationsGetTheViewRendererOnlyWhileAMissionWorldExists)
{
    EXPECT_EQ(AskService516(), nullptr);
    RecordingRenderer renderer;
    WorldViewServices s;
    s.renderer = &renderer;
    ASSERT_TRUE(CreateWorldView(s));
    ASSERT_TRUE(CreateViewRenderer({}));
    EXPECT_EQ(AskService516(), GetViewRenderer());
    EXPECT_NE(GetViewRenderer(), nullptr);
    DestroyWorldView();
    EXPECT_EQ(AskService516(), nullptr);
}

TEST(MissionWorldView, WithoutADisplayTheTableHasNoWorld)
{
    InstallMissionWorldView(nullptr);
    CreateEntityTable();
    EXPECT_EQ(GetWorldView(), nullptr);
    EXPECT_EQ(MirrorWorld(), nullptr);
    EXPECT_EQ(MissionSceneObject(1), nullptr);
    DestroyEntityTable();
    GetMirrorHooks().afterTableCreated = nullptr;
    GetMirrorHooks().beforeTableDestroyed = nullptr;
}

// Text over the views takes the 3D font's colour; the plain and small faces keep theirs.
TEST(MissionWorldView, StationTextOverTheViewsIsWrittenInThe3DFont)
{
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/missionworld_fonts";
    TestFontWorld world(dir);
    std::unique_ptr<Font> face = MakeTestFont(world.layer, dir), small = MakeTestFont(world.layer, dir);
    ASSERT_TRUE(face->Loaded() && small->Loaded());
    // The colours as the display's pixels hold them.
    small->SetColor(0x0000FF00);
    const uint32_t green = small->PackedColor();
    small->SetColor(0x000000FF);
    const uint32_t red = small->PackedColor();
    ASSERT_NE(green, red);
    SetFonts3D(nullptr, nullptr);
    world.font->SetColor(0x000000FF);
    DrawMissionViewText(10, 20, "BRG 045", 0x0000FF00, 255);
    EXPECT_EQ(world.font->PackedColor(), green) << "before the 3D fonts are loaded the plain face writes";
    SetFonts3D(face.get(), small.get());
    for (Font* f : {world.font.get(), face.get(), small.get()})
        f->SetColor(0x000000FF);
    DrawMissionViewText(10, 20, "BRG 045", 0x0000FF00, 255);
    EXPECT_EQ(face->PackedColor(), green);
    EXPECT_EQ(world.font->PackedColor(), red);
    EXPECT_EQ(small->PackedColor(), red);
    SetFonts3D(nullptr, nullptr);
    SetDefaultFont(nullptr);
    ShutdownWidgetLibrary();
}

} // namespace
