// Stereographic and arc-minute map projections.
#include "Velmora/media/dem/MapProjection.h"

#include <algorithm>
#include <cmath>

namespace {

// The value of pi the stored grids were made with.
constexpr double kPi = 3.14159265359;
constexpr double kDegreesToRadians = kPi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / kPi;

// The output must not be the input vector: out[0] is written before v[0] is read for the next row.
void Multiply(const double m[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

// Rounding can push a ratio that should be 1 slightly past it, where asin and acos return NaN.
double ClampUnit(double v) { return std::clamp(v, -1.0, 1.0); }

} // namespace

// Only kind 0 fills the matrices; for the other kinds they stay zero and the conversions use the
// centre alone.
std::unique_ptr<MapProjection> CreateMapProjection(double centreLatitude, double centreLongitude, int32_t kind)
{
    // Written as a negated range test so that a NaN latitude fails too. The longitude only has to
    // be finite, not within a range.
    if (!(centreLatitude >= -90.0 && centreLatitude <= 90.0) || !std::isfinite(centreLongitude))
        return nullptr;
    auto p = std::make_unique<MapProjection>();
    p->kind = kind;
    p->centreLatitude = centreLatitude;
    p->centreLongitude = centreLongitude;
    if (kind == 0) {
        double theta = (90.0 - centreLatitude) * kDegreesToRadians;
        double lambda = centreLongitude * kDegreesToRadians;
        double st = std::sin(theta), ct = std::cos(theta), sl = std::sin(lambda), cl = std::cos(lambda);
        // The columns are the unit vectors south, east and outwards at the centre. The matrix
        // therefore turns the z axis onto the centre.
        double a[3][3] = {{ct * cl, -sl, st * cl}, {ct * sl, cl, st * sl}, {-st, 0.0, ct}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                p->forward[i][j] = a[i][j];
                // The inverse of a rotation is its transpose, so no inversion is needed.
                p->inverse[j][i] = a[i][j];
            }
        for (int i = 0; i < 3; ++i)
            p->centreVector[i] = p->inverse[2][i];
    }
    return p;
}

// Rebuilds the matrices from kind and centre, so a new field must also be set by
// CreateMapProjection or copied here.
std::unique_ptr<MapProjection> CloneMapProjection(const MapProjection* projection)
{
    if (!projection)
        return nullptr;
    return CreateMapProjection(projection->centreLatitude, projection->centreLongitude, projection->kind);
}

int32_t GetProjectionKind(const MapProjection* projection) { return projection ? projection->kind : 1; }

void GetProjectionOrigin(const MapProjection* projection, double* latitude, double* longitude)
{
    if (latitude)
        *latitude = projection ? projection->centreLatitude : 0.0;
    if (longitude)
        *longitude = projection ? projection->centreLongitude : 0.0;
}

void LatLonToProjection(const MapProjection* projection, double latitude, double longitude, double* x, double* y)
{
    if (!projection)
        return;
    double px, py;
    if (projection->kind != 0) {
        px = (longitude - projection->centreLongitude) * 60.0;
        py = (latitude - projection->centreLatitude) * 60.0;
    } else {
        const double r = kEarthRadiusKm;
        double theta = (90.0 - latitude) * kDegreesToRadians;
        double lambda = longitude * kDegreesToRadians;
        double v[3] = {r * std::sin(theta) * std::cos(lambda), r * std::sin(theta) * std::sin(lambda),
                       r * std::cos(theta)};
        double w[3];
        // After this turn the centre lies on the z axis, w[0] points south and w[1] east.
        Multiply(projection->inverse, v, w);
        double d = std::sqrt(w[0] * w[0] + w[1] * w[1]);
        // At the centre there is no direction, and the divisions by d below would give NaN.
        if (d == 0.0) {
            px = 0.0;
            py = 0.0;
        } else {
            // asin only reaches 90 degrees, so the sign of w[2] decides the hemisphere: d / r =
            // 0.5 means 30 degrees, or 150 when w[2] is negative.
            double c = std::asin(ClampUnit(d / r)) * kRadiansToDegrees;
            if (w[2] < 0)
                c = 180.0 - c;
            double rho = 2.0 * r * std::tan(c / 2.0 * kDegreesToRadians);
            px = rho * w[1] / d;
            // Negated because w[0] grows southwards and y northwards.
            py = -rho * w[0] / d;
        }
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

void ProjectionToLatLon(const MapProjection* projection, double x, double y, double* latitude, double* longitude)
{
    if (!projection)
        return;
    double lat, lon;
    if (projection->kind != 0) {
        lat = y / 60.0 + projection->centreLatitude;
        lon = x / 60.0 + projection->centreLongitude;
    } else {
        const double r = kEarthRadiusKm;
        double rho = std::sqrt(x * x + y * y);
        // Inverts rho = 2r tan(c / 2), so h is half the angle from the centre and g the distance
        // from the axis through it.
        double h = std::atan(rho / (2.0 * r));
        double g = r * std::sin(2.0 * h);
        double v[3] = {0.0, 0.0, r};
        if (rho > 0) {
            // Beyond 90 degrees from the centre the point lies in the far hemisphere.
            double z = std::sqrt(std::max(0.0, r * r - g * g));
            // Back to the order south, east, outwards that the matrix expects, which is why y
            // comes first and is negated.
            v[0] = -g * y / rho;
            v[1] = g * x / rho;
            v[2] = rho > 2.0 * r ? -z : z;
        }
        double w[3];
        Multiply(projection->forward, v, w);
        lat = 90.0 - std::acos(ClampUnit(w[2] / r)) * kRadiansToDegrees;
        // atan of a quotient only covers -90..90 and cannot tell opposite directions apart, so a
        // negative w[0] moves the result by 180 degrees: w = (-1, 1) gives -45, then 135. A zero
        // w[0] would divide by zero and is handled apart; on the axis itself the longitude becomes
        // -90.
        if (std::fabs(w[0]) > 0)
            lon = std::atan(w[1] / w[0]) * kRadiansToDegrees;
        else
            lon = w[1] > 0 ? 90.0 : -90.0;
        if (w[0] < 0)
            lon += lon < 0 ? 180.0 : -180.0;
    }
    if (latitude)
        *latitude = lat;
    if (longitude)
        *longitude = lon;
}
