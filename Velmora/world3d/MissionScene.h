// The mission's set pieces round the own ship: the raised masts drawn on the sail (the radar's
// antenna turning), the towed cables, and the ice cracks where the sail breaks through an ice
// canopy; and the sonar view's enlargement of mines and satellites.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The four mast models in table order; each is "%s_%s.j3d" of its name and the own ship's class.
struct MastModelRow {
    const char* name;
    bool turns;
};
extern const std::array<MastModelRow, 4> kMastModelRows;
// The model file of a row for a class.
std::string MastModelName(const MastModelRow& row, const std::string& className);
// The first row whose name occurs in a mast record's name; -1 when none.
int32_t MastRowOf(const char* mastName);
// The turn of a row's model about the vertical (radians): one radian a second for the radar.
double MastTurn(const MastModelRow& row, double gameTime);
// Metres from the own ship's reference point forward to the sail, by exact class name.
double SailOffset(const std::string& className);
// Masts and cables are drawn only below full damage.
inline bool ShowsMastsAndCables(int32_t damage) { return damage < 100; }

// A cable's line vertices (x, z, y order relative to the origin), then the attachment point; at
// most kCablePoints in all, a longer cable cut.
constexpr int32_t kCablePoints = 256;
struct CablePoint {
    double x, y, z;
};
std::vector<CablePoint> CableLine(const std::vector<CablePoint>& points, const CablePoint& attachment);

// The ice cracks the sail leaves.
class IceCracks {
public:
    struct Crack {
        bool active = false;
        double time = 0;
        float size = 0;
        float x = 0, y = 0, heading = 0;
    };
    static constexpr int32_t kCracks = 4;
    static constexpr double kLifetime = 300;

    // Per frame: the own ship's position and heading, game time, and whether a point lies under ice.
    void Update(double x, double y, double z, double heading, double sailOffset, double gameTime,
                const std::function<bool(double x, double y)>& underIce);
    void Clear();
    const std::array<Crack, kCracks>& Cracks() const { return m_cracks; }
    int32_t Growing() const { return m_growing; }

private:
    std::array<Crack, kCracks> m_cracks{};
    int32_t m_growing = -1;
};

// The scale of a mine's or satellite's model: 40 in the sonar view, 1 in every other.
double SonarViewScale(bool sonarView);
