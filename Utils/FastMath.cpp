// Fast math: octagonal distance, Newton and table square roots, whole-degree rotation.
#include "Utils/FastMath.h"

#include <cmath>
#include <cstring>

#include "platform/NumericCast.h"

namespace {

// Estimates distances and square roots and rotates points by whole-degree angles. Two lookup
// tables sit in function-local statics behind accessors, so whichever caller comes first fills a
// table and later callers read the same entries; the build and init functions only bring that
// moment forward. An angle is reduced to a table index, which feeds the cosine and sine lookups,
// then the single-axis matrices, then the product that turns the point. The octagonal and Newton
// routines need no table.
struct CosineTableData {
    double entries[360];
    CosineTableData()
    {
        for (int d = 0; d < 360; ++d)
            entries[d] = std::cos(d * 0.01745329237161969);
        // The factor is slightly short of pi/180, so the loop leaves about 1.3e-8 at 90 degrees.
        // Exact entries keep quarter turns from leaking one coordinate into another.
        entries[0] = 1.0;
        entries[90] = 0.0;
        entries[180] = -1.0;
        entries[270] = 0.0;
    }
};

// Two runs of 128: mantissa bits 16..22 of the square roots of 1..2 and of 2..4.
struct SqrtTableData {
    uint16_t runs[2][128];
    SqrtTableData()
    {
        for (uint32_t i = 0; i < 128; ++i) {
            runs[0][i] = Entry((0x3F80u | i) << 16);
            runs[1][i] = Entry((0x4000u | i) << 16);
        }
    }
    static uint16_t Entry(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const float root = std::sqrt(f);
        uint32_t rootBits;
        std::memcpy(&rootBits, &root, sizeof rootBits);
        // Roots of 1 up to 4 stay below 2, so their exponent is constant and can be dropped;
        // FastSqrt supplies its own. For 2.0 the root 1.41421 leaves 53, meaning 1 + 53/128.
        return static_cast<uint16_t>((rootBits >> 16) & 0x7Fu);
    }
};

// Function-local statics: filled once, thread-safely, then only read.
const CosineTableData& Cosines()
{
    static const CosineTableData table;
    return table;
}

const SqrtTableData& SqrtTable()
{
    static const SqrtTableData table;
    return table;
}

// trunc(a + offset) taken into 0..359. Floor equals trunc for every angle from -360 up and keeps
// the rounding right below that. A NaN angle counts as 0 degrees.
int TableIndex(double degrees, double offset)
{
    if (std::isnan(degrees))
        degrees = 0.0;
    const int64_t n = platform::ToInt64(std::floor(degrees + offset));
    // The remainder takes the sign of n, hence the second step: -1000 degrees with offset 360.5
    // floors to -640, leaves -280 and ends at entry 80.
    return static_cast<int>(((n % 360) + 360) % 360);
}

struct Matrix3 {
    double m[3][3];
};

Matrix3 Multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

enum Axis { kAcross, kAlong, kVertical };

// Counter-clockwise rotation by a whole-degree angle about one axis (right-handed frame).
Matrix3 Rotation(Axis axis, double degrees)
{
    const double c = TableCos(degrees);
    const double s = TableSin(degrees);
    switch (axis) {
    case kAcross: // y toward z
        return Matrix3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case kAlong: // z toward x
        return Matrix3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    case kVertical: // x toward y
    default:
        return Matrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
}

} // namespace

double OctagonalDistance(double x1, double y1, double x2, double y2)
{
    const int32_t a = platform::ToInt32(std::fabs(x2 - x1));
    const int32_t b = platform::ToInt32(std::fabs(y2 - y1));
    const double big = a > b ? a : b;
    const double small = a > b ? b : a;
    // Diagonal steps cover the smaller difference and straight steps the rest: differences 3 and 4
    // give 1 + 3 * 1.41421 = 5.24264.
    return (big - small) + small * 1.414213562373;
}

double NewtonSqrt(double x, int maxSteps)
{
    double r = x;
    double next = (x + x / x) * 0.5;
    int steps = 0;
    // From x = 16 the estimates fall 16, 8.5, 5.19 and so on, and the loop ends once they stop
    // falling. For x = 0 the first estimate is NaN, the comparison fails and 0 is returned.
    while (r > next && steps < maxSteps) {
        r = next;
        next = (r + x / r) * 0.5;
        ++steps;
    }
    return r;
}

void BuildFastSqrtTable() { (void)SqrtTable(); }

float FastSqrt(float x)
{
    // Zero has to leave here, because its clear bits would otherwise be rebuilt into a small
    // positive number.
    if (!(x > 0.0f)) // zero, negative and NaN
        return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127;
    const uint32_t m = (bits >> 16) & 0x7Fu;
    // An odd exponent lends one factor of 2 to the mantissa, which then lies in 2..4 and uses the
    // second run.
    const uint16_t entry = SqrtTable().runs[(e & 1) ? 1 : 0][m];
    // The shift rounds down for negative exponents too: 0.5 has e = -1, read as 2 * 2^-2, so the
    // result exponent must be -1 and not 0.
    const uint32_t resultBits = (static_cast<uint32_t>(entry) << 16) | (static_cast<uint32_t>((e >> 1) + 127) << 23);
    float result;
    std::memcpy(&result, &resultBits, sizeof result);
    return result;
}

double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void InitCosineTable() { (void)Cosines(); }

const double* CosineTable() { return Cosines().entries; }

double TableCos(double degrees) { return Cosines().entries[TableIndex(degrees, 360.5)]; }

// cos(a + 270) is sin(a).
double TableSin(double degrees) { return Cosines().entries[TableIndex(degrees, 630.5)]; }

void RotatePoint(double& x, double& y, double& z, double heading, double pitch, double roll, bool inverse)
{
    Matrix3 product{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (!inverse) {
        // Each new factor goes on the left, so the rotation written first acts on the point first.
        // Subtracting from 360 reverses the turn: heading 90 becomes 270 and carries the bow axis
        // (0, 1, 0) to east (1, 0, 0).
        product = Multiply(Rotation(kAlong, 360.0 - roll), product);
        product = Multiply(Rotation(kAcross, pitch), product);
        product = Multiply(Rotation(kVertical, 360.0 - heading), product);
    } else {
        // Undoing the forward turn takes the opposite angles in the opposite order, heading first
        // and roll last.
        product = Multiply(Rotation(kVertical, heading), product);
        product = Multiply(Rotation(kAcross, -pitch), product);
        product = Multiply(Rotation(kAlong, roll), product);
    }
    // The inputs are copied because x is overwritten before y and z are computed from it.
    const double v[3] = {x, y, z};
    x = product.m[0][0] * v[0] + product.m[0][1] * v[1] + product.m[0][2] * v[2];
    y = product.m[1][0] * v[0] + product.m[1][1] * v[1] + product.m[1][2] * v[2];
    z = product.m[2][0] * v[0] + product.m[2][1] * v[1] + product.m[2][2] * v[2];
}
