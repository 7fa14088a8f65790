// The mission's set pieces: mast models, cables and ice cracks.
#include "Velmora/world3d/MissionScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const std::array<MastModelRow, 4> kMastModelRows = {{{"Peri", false}, {"Radar", true}, {"ESM", false}, {"Radio", false}}};

std::string MastModelName(const MastModelRow& row, const std::string& className) { return std::string(row.name) + "_" + className + ".j3d"; }

int32_t MastRowOf(const char* mastName)
{
    if (!mastName)
        return -1;
    for (size_t i = 0; i < kMastModelRows.size(); ++i)
        if (std::strstr(mastName, kMastModelRows[i].name))
            return static_cast<int32_t>(i);
    return -1;
}

double MastTurn(const MastModelRow& row, double gameTime) { return row.turns ? gameTime : 0.0; }

double SailOffset(const std::string& className)
{
    struct Sail {
        const char* name;
        double offset;
    };
    static const Sail kSails[] = {{"SSX9", 32.0}, {"K7V", 6.0}, {"VargII", 13.86}, {"USERSUB", 0.0}};
    for (const Sail& s : kSails)
        if (className == s.name)
            return s.offset;
    return 0.0;
}

std::vector<CablePoint> CableLine(const std::vector<CablePoint>& points, const CablePoint& attachment)
{
    std::vector<CablePoint> line(points.begin(), points.begin() + std::min<size_t>(points.size(), kCablePoints - 1));
    line.push_back(attachment);
    return line;
}

void IceCracks::Clear()
{
    m_cracks = {};
    m_growing = -1;
}

void IceCracks::Update(double x, double y, double z, double heading, double sailOffset, double gameTime,
                       const std::function<bool(double, double)>& underIce)
{
    for (Crack& c : m_cracks)
        if (c.active && gameTime - c.time > kLifetime)
            c.active = false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(heading))
        return;
    if (z > -12.0 && m_growing < 0) {
        // The sail point: whole degrees of heading, as the cosine table gives them.
        const double h = std::floor(heading) * 0.017453292519943295;
        const double sx = x + sailOffset * std::sin(h), sy = y + sailOffset * std::cos(h);
        if (underIce && underIce(sx, sy)) {
            int32_t slot = -1;
            for (int32_t i = 0; i < kCracks && slot < 0; ++i)
                if (!m_cracks[i].active)
                    slot = i;
            if (slot < 0) {
                slot = 0;
                for (int32_t i = 1; i < kCracks; ++i)
                    if (m_cracks[i].time < m_cracks[slot].time)
                        slot = i;
            }
            m_cracks[slot] = Crack{true, gameTime, 0.0f, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(heading)};
            m_growing = slot;
        }
    }
    if (z <= -12.0) {
        m_growing = -1;
        return;
    }
    if (m_growing >= 0) {
        Crack& c = m_cracks[m_growing];
        c.time = gameTime;
        c.size = std::max(c.size, static_cast<float>(std::clamp(2.0 * (1.0 + z / 12.0), 0.0, 1.0)));
    }
}

double SonarViewScale(bool sonarView) { return sonarView ? 40.0 : 1.0; }
