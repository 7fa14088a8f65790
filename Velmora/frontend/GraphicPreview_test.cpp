// The 3D tab's preview on a renderer that records: its two vessels, the settings it takes, its
// clock, camera and frame-rate count.
#include "Velmora/frontend/GraphicPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// Each test drives a preview built by Make on a recording renderer and reads the outcome back from
// the scene, the two vessels, the camera and the clock. The fixture's block plays the part of the
// tab's settings: a test edits it and hands it over, and the preview is checked after that call.
// Time is passed in by hand: Make starts it at 10000 ms and later values go to Frame, so the
// expected clock and frame counts can be worked out on paper.
class GraphicPreviewTest : public ::testing::Test {
protected:
    // The makers and queries keep their empty defaults, which gives a bare scene, and storm is
    // off. The preview gets a plain pointer to the fixture's renderer, so it must not outlive the
    // test.
    std::unique_ptr<GraphicPreview> Make(bool underwater = false, bool night = false, bool bump = true)
    {
        GraphicPreviewServices s;
        s.renderer = &renderer;
        s.width = 300;
        s.height = 245;
        s.bumpCapable = bump;
        return std::make_unique<GraphicPreview>(s, block, underwater, night, false, 10000);
    }
    RecordingRenderer renderer;
    ConfigRecord block{};
};

TEST_F(GraphicPreviewTest, AShipAndASubmarineStandInTheScene)
{
    auto preview = Make();
    const SceneObject* ship = preview->Ship();
    const SceneObject* sub = preview->Submarine();
    ASSERT_NE(ship, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(preview->Scene().List(0)->Contains(ship));
    EXPECT_TRUE(preview->Scene().List(0)->Contains(sub));
    EXPECT_EQ(ship->typeMask, 16);
    EXPECT_EQ(sub->typeMask, 32);
    EXPECT_EQ(std::vector<double>({ship->X(), ship->Y(), ship->Z(), ship->Heading()}), std::vector<double>({60100, 48100, 0, 0}));
    EXPECT_EQ(std::vector<double>({sub->X(), sub->Y(), sub->Z(), sub->Heading()}), std::vector<double>({60000, 47910, -60, 310}));
    // The ship names the same model at all three levels, while the submarine changes to its second
    // model from level 1 on.
    for (int level = 0; level < 3; ++level) {
        EXPECT_STREQ(ship->names[level][0], "tico47.j3d");
        EXPECT_STREQ(sub->names[level][0], level == 0 ? "k7v.j3d" : "k7v_m.j3d");
    }
    // The preview goes while the fixture's renderer still stands. ship and sub must not be read
    // after this.
    preview.reset();
}

TEST_F(GraphicPreviewTest, TheSceneTakesTheTabsSettingsAsTheyChange)
{
    struct Case {
        void (*change)(ConfigRecord&);
        bool transparent, lights, rain, detail, caustics, bump;
        // With everything off the pass flags are 30; 3D clouds add 1 (31) and water particles add
        // 32 (62). A water animation setting of 9 comes out as 9, but 2 comes out as 6.
        int32_t animation, passes;
    } const cases[] = {
        {[](ConfigRecord&) {}, false, false, false, false, false, false, 0, 30},
        {[](ConfigRecord& b) { b.TerrainAnimWater = 2; }, false, false, false, false, false, false, 6, 30},
        {[](ConfigRecord& b) { b.TerrainAnimWater = 9; }, false, false, false, false, false, false, 9, 30},
        {[](ConfigRecord& b) { b.TransparentWater = true; }, true, false, false, false, false, false, 0, 30},
        {[](ConfigRecord& b) { b.LocalLights = true; }, false, true, false, false, false, false, 0, 30},
        {[](ConfigRecord& b) { b.WantRain = true; }, false, false, true, false, false, false, 0, 30},
        {[](ConfigRecord& b) { b.Want3DClouds = true; }, false, false, false, false, false, false, 0, 31},
        {[](ConfigRecord& b) { b.WaterParticles = true; }, false, false, false, false, false, false, 0, 62},
        {[](ConfigRecord& b) { b.DetailTextures = true; }, false, false, false, true, false, false, 0, 30},
        {[](ConfigRecord& b) { b.Caustics = true; }, false, false, false, false, true, false, 0, 30},
        {[](ConfigRecord& b) { b.EMBM = true; }, false, false, false, false, false, true, 0, 30},
    };
    auto preview = Make();
    for (const Case& c : cases) {
        // Each case starts from a fresh record while the preview stays the same, so Apply must
        // also switch off what the case before had switched on.
        block = ConfigRecord{};
        c.change(block);
        preview->Apply(block);
        const WorldScene& s = preview->Scene();
        EXPECT_EQ(std::vector<bool>({s.transparentWater, s.localLights, s.rain, s.caustics, s.bumpMapping}),
                  std::vector<bool>({c.transparent, c.lights, c.rain, c.caustics, c.bump}))
            << "case " << (&c - cases);
        EXPECT_EQ(preview->WaterAnimation(), c.animation) << "case " << (&c - cases);
        EXPECT_EQ(s.passFlags, c.passes) << "case " << (&c - cases);
    }
    // A device without bump mapping never has it.
    block.EMBM = true;
    // The block asks for bump mapping both when this preview is made and in Apply; bumpCapable
    // being false has to win.
    auto plain = Make(false, false, false);
    plain->Apply(block);
    EXPECT_FALSE(plain->Scene().bumpMapping);
    EXPECT_EQ(plain->Clock(), 39600) << "and keeps the time of day of no bump mapping";
}

TEST_F(GraphicPreviewTest, TheClockRunsWithTheFramesAndTheSwitchesPickTheTime)
{
    auto preview = Make();
    // The clock holds seconds of the day: 39600 is 11:00, 28800 is 8:00 and 82800 is 23:00.
    EXPECT_EQ(preview->Clock(), 39600);
    block.EMBM = true;
    preview->Apply(block);
    EXPECT_EQ(preview->Clock(), 28800) << "bump mapping shows the morning";
    preview->SetNight(true);
    EXPECT_EQ(preview->Clock(), 82800);
    preview->SetNight(false);
    // SetUnderwater only stores its flag, so it takes the SetNight call after it to pick the time
    // again. Under water that gives 11:00 even though bump mapping is still on.
    preview->SetUnderwater(true);
    preview->SetNight(false);
    EXPECT_EQ(preview->Clock(), 39600);

    // Frames: the clock advances by the time between them; a second's frames are counted.
    const double start = preview->Clock();
    // The preview was made at 10000, so the frames add 400, 400 and 200 ms. The third reaches the
    // 1000 ms window and answers 3; the count then starts over, and 11500 is only half a second
    // into the next window.
    EXPECT_EQ(preview->Frame(10400), -1);
    EXPECT_NEAR(preview->Clock(), start + 0.4, 1e-9);
    EXPECT_EQ(preview->Frame(10800), -1);
    EXPECT_EQ(preview->Frame(11000), 3);
    EXPECT_EQ(preview->Frame(11500), -1);
    EXPECT_NEAR(preview->Clock(), start + 1.5, 1e-9);
    // The ship rocks with the clock.
    EXPECT_NEAR(preview->Ship()->Pitch(), std::sin(1.4 * preview->Clock()), 1e-9);
    // Both angles follow from the clock's value and not from the frame's step, so they can be
    // checked against Clock() after the last frame.
    EXPECT_NEAR(preview->Ship()->Roll(), 4 * std::sin(1.1 * preview->Clock()), 1e-9);
    EXPECT_EQ(preview->Submarine()->Pitch(), 0);
    // Under water the camera is 50 m down looking south; above it 25 m up looking north-east.
    const Camera* camera = preview->Scene().GetCamera();
    EXPECT_EQ(std::vector<double>({camera->x, camera->y, camera->z, camera->heading}), std::vector<double>({60000, 48000, -50, 180}));
    preview->SetUnderwater(false);
    // The switch alone only sets a flag, so a frame is drawn before the camera is read again
    // through the same pointer.
    preview->Frame(11600);
    EXPECT_EQ(std::vector<double>({camera->x, camera->y, camera->z, camera->heading}), std::vector<double>({60000, 48000, 25, 55}));
    EXPECT_TRUE(renderer.Logged("SetCameraView"));
    // An hour on; a clock that went back adds nothing.
    const double before = preview->Clock();
    preview->ShiftClock(3600);
    // This time lies 600 ms before the last frame. Adding the difference as it is would leave the
    // clock at before + 3599.4, not at the shift alone.
    preview->Frame(11000);
    EXPECT_NEAR(preview->Clock(), before + 3600, 1e-9);
}

} // namespace
