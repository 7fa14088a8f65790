// Matrix and vector helpers: left-handed conventions with row vectors.
#include "platform/gl/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::gl;

namespace {

// Pins down the conventions of the matrix helpers with cases small enough to work out by hand:
// which way angles turn, which factor acts first, and where the near and far planes land. Quarter
// turns send one axis onto another, so a wrong sign or a swapped order shows up as a different
// axis. Results are compared within 1e-5, since sines and cosines aren't exact.
constexpr float kHalfPi = 1.57079632679f;

void ExpectNear(const Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// The roll and yaw case depends on order: roll takes x to y, which yaw leaves alone. Yaw first
// would take x to -z, and roll would then leave that alone.
TEST(D3DXMath, RotationsTurnAxesAsTheLeftHandedRendererExpects)
{
    struct Case {
        const char* what;
        Matrix m;
        Vector3 in;
        Vector3 out;
    };
    // Positive angles turn clockwise when looking down the axis toward the origin.
    const Case cases[] = {
        {"x turns y to z", MatrixRotationX(kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"y turns z to x", MatrixRotationY(kHalfPi), {0, 0, 1}, {1, 0, 0}},
        {"z turns x to y", MatrixRotationZ(kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"axis (0,0,2) equals z", MatrixRotationAxis({0, 0, 2}, kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"zero axis is identity", MatrixRotationAxis({0, 0, 0}, 1.0f), {1, 2, 3}, {1, 2, 3}},
        {"roll applies before yaw", MatrixRotationYawPitchRoll(kHalfPi, 0, kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"translation moves points", MatrixTranslation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
        {"scaling scales", MatrixScaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNear(Vec3TransformCoord(c.in, c.m), c.out.x, c.out.y, c.out.z);
    }
}

TEST(D3DXMath, NormalIgnoresTranslationAndCoordDividesByW)
{
    ExpectNear(Vec3TransformNormal({1, 0, 0}, MatrixTranslation(5, 5, 5)), 1, 0, 0);
    Matrix p = MatrixPerspectiveFovLH(kHalfPi, 1.0f, 1.0f, 100.0f);
    // A point on the near plane maps to depth 0, on the far plane to depth 1.
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 1}, p).z, 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 100}, p).z, 1.0f, 1e-5f);
    Matrix o = MatrixOrthoLH(200, 100, 0, 10);
    // The corner of the box: 100 * 2 / 200 = 1, -50 * 2 / 100 = -1, and depth 10 is the far plane.
    ExpectNear(Vec3TransformCoord({100, -50, 10}, o), 1, -1, 1);
}

TEST(D3DXMath, InverseUndoesAndRefusesSingular)
{
    Matrix m = MatrixMultiply(MatrixMultiply(MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f), MatrixScaling(2, 3, 0.5f)), MatrixTranslation(4, -5, 6));
    Matrix inv;
    ASSERT_TRUE(MatrixInverse(inv, m));
    Matrix id = MatrixMultiply(m, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    // A y scale of 0 flattens space, so the second column offers no pivot.
    Matrix singular = MatrixScaling(1, 0, 1);
    Matrix untouched = MatrixTranslation(9, 9, 9);
    EXPECT_FALSE(MatrixInverse(untouched, singular));
    // Exact equality is right here, since a failed inverse must not write to its output at all.
    EXPECT_EQ(untouched, MatrixTranslation(9, 9, 9));
}

TEST(D3DXMath, StackLocalOperationsApplyInsideGlobalOnesOutside)
{
    MatrixStack s;
    s.Translate(10, 0, 0);
    s.RotateAxisLocal({0, 0, 1}, kHalfPi); // rotate first, then move
    // The turn takes (1, 0, 0) to (0, 1, 0) and the move then adds 10 to x.
    ExpectNear(Vec3TransformCoord({1, 0, 0}, s.Top()), 10, 1, 0);

    MatrixStack g;
    g.Translate(10, 0, 0);
    g.RotateAxis({0, 0, 1}, kHalfPi); // move first, then rotate about the parent origin
    // The move gives (11, 0, 0), and the turn swings that whole distance onto y.
    ExpectNear(Vec3TransformCoord({1, 0, 0}, g.Top()), 0, 11, 0);

    g.Push();
    g.LoadIdentity();
    g.TranslateLocal(1, 2, 3);
    ExpectNear(Vec3TransformCoord({0, 0, 0}, g.Top()), 1, 2, 3);
    EXPECT_TRUE(g.Pop());
    ExpectNear(Vec3TransformCoord({1, 0, 0}, g.Top()), 0, 11, 0);
    // The first Pop left only the base entry, which has to stay.
    EXPECT_FALSE(g.Pop());
    EXPECT_EQ(g.Depth(), 1u);
}

} // namespace
