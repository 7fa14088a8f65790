/*
 * Checks the world camera and the parser of its shot scripts: the chase, free and scripted views,
 * the limits on its offsets, the order and retiming of active shots, and which script texts are
 * accepted. The tests give a Camera a folder name, place Objects for it to look at, step it with
 * Update in seconds and read its public fields. The scripted tests share one file name,
 * camscript.dat in the working directory, so each writes its own text before it builds a Camera.
 */
#include "Velmora/world3d/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Velmora/world3d/SceneObject.h"
#include "platform/FileIO.h"

namespace {

// Degrees to radians, with the same digits as effects::kDegToRad. It departs from pi / 180 in the
// tenth decimal, which at 30 degrees already makes about 4e-9 rad, more than the 1e-9 tolerance
// used below.
constexpr double kRad = 0.01745329238474369;

// The scene object's values point into this Object's own block, so writing to block moves the
// scene object at once. Keep an Object where it was built and alive for as long as a camera may
// look at it.
struct Object {
    double block[7] = {};
    SceneObject scene;
    Object(double x, double y, double z, double heading = 0, double size = 20)
    {
        // The first three values are the position and the fourth the heading in degrees; the other
        // three stay 0.
        block[0] = x, block[1] = y, block[2] = z, block[3] = heading;
        for (int i = 0; i < 7; ++i)
            scene.value[i] = &block[i];
        scene.size = size;
    }
};

// A camera reading its scripts from a folder of the test's own.
Camera WithScript(const std::string& text)
{
    // The file has to be on disk before the Camera is built on the next line, because the camera
    // gets only the folder and never the text.
    platform::WriteWholeFileAtomic("camscript.dat", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return Camera(nullptr, nullptr, ".");
}

TEST(Camera, AChaseCameraLooksAtItsObject)
{
    // The folder does not exist, so no scripted shot can take part in the view.
    Camera c(nullptr, nullptr, "no-such-folder");
    Object ship(10000, 20000, 0, 30, 60);
    c.FollowObject(&ship.scene);
    ASSERT_EQ(c.mode, 0);
    c.AddPitch(-10);
    c.Update(0.25);
    const double dx = ship.block[0] - c.x, dy = ship.block[1] - c.y, dz = ship.block[2] - c.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The view direction (compass heading, pitch up positive) points at the object.
    EXPECT_NEAR(dx / d, std::sin(c.heading * kRad) * std::cos(c.pitch * kRad), 1e-9);
    EXPECT_NEAR(dy / d, std::cos(c.heading * kRad) * std::cos(c.pitch * kRad), 1e-9);
    EXPECT_NEAR(dz / d, std::sin(c.pitch * kRad), 1e-9);
    // The camera stands the near plane's 5 m plus the object's size of 60 away, 65 in all.
    EXPECT_NEAR(d, 5 + 60, 1e-9);
    // Looking down at a ship at height 0 puts the camera above it: dz is negative, so c.z = -65 *
    // sin(pitch) is positive.
    EXPECT_GT(c.z, 0);
}

TEST(Camera, AFreeCameraKeepsOutOfTheSurfaceBandAndAboveTheBottom)
{
    // Heights within 6 of the surface are pushed out to the side they are on, and 0 counts as
    // under water: 2 becomes 6, while 0 and -3 become -6. A camera far too deep is lifted to -490,
    // and 300 is left as it is.
    struct Case {
        double z, expected;
    } cases[] = {{2, 6}, {-3, -6}, {0, -6}, {-2000, -490}, {300, 300}};
    for (const Case& k : cases) {
        Camera c(nullptr, nullptr, "no-such-folder");
        c.z = k.z;
        c.Update(0.05);
        EXPECT_DOUBLE_EQ(c.z, k.expected) << k.z;
    }
}

TEST(Camera, TheLocalOriginIsTheCameraTruncatedToTwoKilometres)
{
    Camera c(nullptr, nullptr, "no-such-folder");
    c.x = 45999, c.y = -3999;
    c.Update(0);
    // Truncation goes towards zero, not down: 45999 gives 22 * 2000 = 44000 with 1999 left over,
    // and -3999 gives -2000 with -1999 left over, where rounding down would give -4000 and 1.
    EXPECT_EQ(c.origin[0], 44000);
    EXPECT_EQ(c.origin[1], -2000);
    EXPECT_EQ(c.relative[0], 1999);
    EXPECT_EQ(c.relative[1], -1999);
}

TEST(Camera, PitchStopsAtNinetyAndDistanceAtZero)
{
    Camera c(nullptr, nullptr, "no-such-folder");
    c.AddPitch(80);
    // 80 + 25 would be 105 and stops at 90. The next call starts from that 90, not from 105, and
    // -110 stops at -90.
    c.AddPitch(25);
    EXPECT_EQ(c.pitchOffset, 90);
    c.AddPitch(-200);
    EXPECT_EQ(c.pitchOffset, -90);
    c.AddDistance(-50);
    EXPECT_EQ(c.distanceOffset, 0);
    // The distance cannot go below 0, so the whole 50 turns up as a step forward instead.
    EXPECT_EQ(c.forwardStep, 50);
}

TEST(Camera, RemovingTheFollowedObjectInChaseModeFreesTheCamera)
{
    Camera c(nullptr, nullptr, "no-such-folder");
    Object ship(1000, 1000, 0);
    c.FollowObject(&ship.scene);
    EXPECT_EQ(c.mode, 0);
    // The camera holds a bare pointer to the object, so it has to let go of it here, before a
    // later Update could read an object that is gone.
    c.OnObjectRemoved(&ship.scene);
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.followed, nullptr);
}

// One key: offset (0, 0, 50), the given heading, distance factor 0.
std::string OneShot(int event, int priority, double duration, double heading)
{
    // The header holds the event type, priority, duration and number of keys. A line of seven
    // numbers follows for each key, with the distance factor last, then four flags, the first of
    // which asks for interpolation.
    return std::to_string(event) + " " + std::to_string(priority) + " " + std::to_string(duration) + " 1\n0 0 50 " + std::to_string(heading) +
           " 0 0 0\n0 0 0 0\n";
}

TEST(Camera, AnAbsoluteKeyHeadingPlacesTheCameraBesideItsObject)
{
    Camera c = WithScript("1\n" + OneShot(4, 1, 30, -90));
    Object ship(10000, 20000, 0, 45);
    // Starting a shot leaves the mode alone, so mode 1 has to be set for the shot to move the
    // camera.
    c.SetMode(1);
    c.PlayEventScript(&ship.scene, nullptr, 4);
    c.Update(0.05);
    // The script's heading of -90 comes out as a camera heading of 90, and the ship's own 45 plays
    // no part. So x is 10000 - 5 * sin 90 = 9995, y loses 5 * cos 90 = 0, and z is the key's
    // offset of 50.
    EXPECT_NEAR(c.x, 10000 - 5, 1e-6); // the near plane's 5 m back along heading 90
    EXPECT_NEAR(c.y, 20000, 1e-6);
    EXPECT_NEAR(c.z, 50, 1e-9);
    EXPECT_NEAR(c.heading, 90, 1e-9);

    // Heading 0 is absolute north, not the object's heading.
    Camera d = WithScript("1\n" + OneShot(4, 1, 30, 0));
    d.SetMode(1);
    d.PlayEventScript(&ship.scene, nullptr, 4);
    d.Update(0.05);
    // With heading 0 the same 5 m step back falls wholly on y: 20000 - 5 * cos 0 = 19995.
    EXPECT_EQ(d.heading, 0);
    EXPECT_NEAR(d.y, 20000 - 5, 1e-6);
}

TEST(Camera, ShotsPlayByPriorityThenByRemainingTime)
{
    Camera c = WithScript("3\n" + OneShot(1, 1, 30, -10) + OneShot(2, 1, 10, -20) + OneShot(3, 2, 60, -30));
    Object a(5000, 5000, 0), b(6000, 6000, 0);
    c.PlayEventScript(&a.scene, nullptr, 1);
    c.PlayEventScript(&a.scene, nullptr, 2);
    ASSERT_EQ(c.active.size(), 2u);
    EXPECT_EQ(c.active.front().eventType, 2); // less time left at the same priority
    // Event 3 has the most time left of the three, 60 s, so only its priority of 2 against 1 can
    // bring it to the front.
    c.PlayEventScript(&b.scene, nullptr, 3);
    EXPECT_EQ(c.active.front().eventType, 3); // a higher priority always first
    // Starting shots never changes the mode.
    EXPECT_EQ(c.mode, 2);
}

TEST(Camera, LongShotsAndShotsWhoseSecondObjectWentAreRetimedToOneSecond)
{
    Camera c = WithScript("2\n" + OneShot(5, 3, -1, -10) + OneShot(6, 3, 1000, -10));
    Object a(5000, 5000, 0), b(6000, 6000, 0);
    c.PlayEventScript(&a.scene, &b.scene, 5);
    c.PlayEventScript(&a.scene, &b.scene, 6);
    ASSERT_EQ(c.active.size(), 2u);
    c.OnObjectRemoved(&b.scene);
    c.Update(0.5);
    // The shot of negative duration lost its second object: one second, one priority lower.
    const CameraShot* retimed = nullptr;
    for (const CameraShot& s : c.active)
        if (s.eventType == 5)
            retimed = &s;
    ASSERT_NE(retimed, nullptr);
    EXPECT_EQ(retimed->duration, 1.0);
    EXPECT_EQ(retimed->priority, 2);
    // Event 6 had the same second object, but its duration is positive, so it keeps priority 3 and
    // now stands ahead of the other's 2.
    EXPECT_EQ(c.active.front().eventType, 6);
    // The other plays on past 240 s and is retimed then.
    for (int i = 0; i < 480; ++i)
        c.Update(0.5);
    // By now 0.5 + 480 * 0.5 = 240.5 s have been played, just past the limit. The retimed shot of
    // event 5 ended long before, which leaves only event 6.
    ASSERT_EQ(c.active.size(), 1u);
    EXPECT_EQ(c.active.front().priority, 2);
    EXPECT_EQ(c.active.front().duration, 1.0);
    // Two half-second steps use up the new duration of one second.
    for (int i = 0; i < 2; ++i)
        c.Update(0.5);
    EXPECT_TRUE(c.active.empty());
}

TEST(CameraScript, DamagedFilesStartNoShot)
{
    const std::string good = OneShot(4, 1, 30, -90);
    const char* damaged[] = {
        "1\n4 1 0 1\n0 0 50 -90 0 0 0\n0 0 0 0\n",             // duration 0
        "1\n4 1 30 0\n0 0 0 0\n",                              // no keys
        "1\n4 1 30 1\n0 0 50 -90 0 0 0\n1 0 0 0\n",            // one key, interpolated
        "1\n4 1 30 1\n0 0 50 -90 0 0",                         // truncated
        "257\n",                                               // too many shots
        "-1\n",                                                // a negative count
        "1\n4 1 30 65\n",                                      // too many keys
        "1\n4 1 30 99999999999\n",                             // a count past 32 bits
        "1\n4 1 nan 1\n0 0 50 -90 0 0 0\n0 0 0 0\n",           // not finite
        "1\n4 1 30 1\n0 0 inf -90 0 0 0\n0 0 0 0\n",           // not finite
        "1\n4 1 30 1\n0 0 5x -90 0 0 0\n0 0 0 0\n",            // not a number
        "",                                                    // empty
    };
    for (const char* text : damaged) {
        std::vector<CameraShot> shots;
        std::string error;
        // A refused script must leave the list empty and give a reason, so a caller never sees the
        // shots read before the damage.
        EXPECT_FALSE(ParseCameraScript(text, std::strlen(text), shots, error)) << text;
        EXPECT_TRUE(shots.empty());
        EXPECT_FALSE(error.empty());
        // The file opens with a good shot for event 4 and goes on with the damaged text. Playing
        // event 4 must start nothing, because one bad part refuses the whole file.
        Camera c = WithScript(std::string("2\n") + good + text);
        Object ship(1000, 1000, 0);
        c.PlayEventScript(&ship.scene, nullptr, 4);
        EXPECT_TRUE(c.active.empty()) << text;
    }
    std::vector<CameraShot> shots;
    std::string error;
    // The second shot has a negative duration, two keys and all flags set, which are all allowed.
    // Its second key counts down from 7 to 1, so a distance factor of 1 shows that the seventh
    // number was read.
    const std::string two = "2\n" + good + "8 2 -5 2\n1 2 3 4 5 6 7\n7 6 5 4 3 2 1\n1 1 1 1\n";
    ASSERT_TRUE(ParseCameraScript(two.data(), two.size(), shots, error)) << error;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].eventType, 8);
    EXPECT_EQ(shots[1].duration, -5);
    EXPECT_EQ(shots[1].keys[1].distanceFactor, 1);
    EXPECT_TRUE(shots[1].interpolate && shots[1].swapObjects && shots[1].aimFirst);
}

TEST(CameraScript, KeysFarOutsideAShotAreRefused)
{
    // Finite but huge keys would put the camera far outside the world.
    const struct {
        const char* key;
        bool accepted;
    } cases[] = {
        {"0 0 50 -90 0 0 2147483647", false},
        {"0 0 50 -90 0 0 1e12", false},
        {"0 0 50 -90 0 0 -101", false},
        {"4294967296 0 50 -90 0 0 1", false},
        {"0 -5001 50 -90 0 0 1", false},
        {"0 0 1e300 -90 0 0 1", false},
        {"0 0 50 -721 0 0 1", false},
        {"0 0 50 0 1e9 0 1", false},
        {"0 0 50 0 0 -1e9 1", false},
        {"5000 -5000 5000 -720 720 720 100", true},
        {"0 0 50 -270 -15 0 2.5", true},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("1\n4 1 30 1\n") + c.key + "\n0 0 0 0\n";
        std::vector<CameraShot> shots;
        std::string error;
        EXPECT_EQ(ParseCameraScript(text.data(), text.size(), shots, error), c.accepted) << c.key << ": " << error;
        EXPECT_EQ(shots.size(), c.accepted ? 1u : 0u) << c.key;
    }
}

} // namespace

namespace {

TEST(CameraScript, TheSampleScriptHasAnInterpolatedAnAimFirstAndAStandingShot)
{
    std::vector<uint8_t> bytes;
    // The path starts from the source folder set at build time, so the test does not depend on the
    // working directory.
    ASSERT_TRUE(platform::ReadWholeFile(std::string(VELMORA_SOURCE_DIR) + "/content/world3d/camscript.txt", bytes));
    std::vector<CameraShot> shots;
    std::string error;
    ASSERT_TRUE(ParseCameraScript(reinterpret_cast<const char*>(bytes.data()), bytes.size(), shots, error)) << error;
    // The checks below go by position, so adding or moving a shot in camscript.txt means changing
    // them too.
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0].eventType, 4);
    EXPECT_TRUE(shots[0].interpolate);
    EXPECT_LT(shots[0].duration, 0);
    EXPECT_EQ(shots[1].eventType, 8);
    EXPECT_TRUE(shots[1].aimFirst);
    EXPECT_EQ(shots[2].eventType, 11);
    EXPECT_GT(shots[2].duration, 0);
    // A weapon leaving its launcher at speed: the camera swings round behind it as it runs.
    EXPECT_EQ(shots[3].eventType, 7);
    EXPECT_TRUE(shots[3].interpolate);
    EXPECT_FALSE(shots[3].aimFirst);
    EXPECT_GT(shots[3].duration, 0);
}

} // namespace
