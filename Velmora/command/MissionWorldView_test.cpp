#include "Velmora/command/MissionWorldView.h"

#include <gtest/gtest.h>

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

} // namespace
