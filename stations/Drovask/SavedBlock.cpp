// Writing and checked reading of the ship-control station's saved block.
#include "stations/Drovask/SavedBlock.h"

#include <cmath>
#include <cstring>

#include "stations/Drovask/ShipControl.h"

namespace {

class Writer {
public:
    void Put(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Flag(bool v) { Put(v ? 1 : 0, 1); }
    void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        Put(u, 8);
    }
    std::vector<uint8_t> out;
};

class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    uint64_t Get(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(m_pos + i < m_n ? m_p[m_pos + i] : 0) << (8 * i);
        m_pos += bytes;
        return v;
    }
    bool Flag()
    {
        const uint64_t v = Get(1);
        ok = ok && v <= 1;
        return v == 1;
    }
    int32_t I32(int32_t lo, int32_t hi)
    {
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(Get(4)));
        ok = ok && v >= lo && v <= hi;
        return v;
    }
    double F64()
    {
        const uint64_t u = Get(8);
        double v;
        std::memcpy(&v, &u, 8);
        ok = ok && std::isfinite(v);
        return v;
    }
    bool ok = true;

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

constexpr int32_t kAnyInt = 0x7FFFFFFF;

} // namespace

std::vector<uint8_t> WriteSavedBlock(const ShipControl& c)
{
    Writer w;
    w.Flag(c.routeFollowing);
    w.F64(c.lastAirUpdate);
    w.I32(c.blowStartLevel);
    w.Flag(c.manualRudder);
    w.I32(c.rudderOrder);
    w.Flag(c.emergencyBlow);
    w.Flag(c.ventilate);
    w.Flag(c.charge);
    w.F64(c.crushStress);
    w.Flag(c.ventsOpen);
    w.Flag(c.contact);
    w.F64(c.surfacingEnd);
    w.I32(c.launchRequest);
    w.I32(c.diveStep);
    w.I32(c.surfaceStep);
    w.F64(c.diveStepTime);
    w.F64(c.surfaceStepTime);
    w.I32(c.activeIsStarboard ? 1 : 0);
    w.I32(c.arrayState);
    w.I32(c.arrayCommand);
    w.Flag(c.wasGrounded);
    w.Flag(c.wasUnderIce);
    return w.out;
}

bool ReadSavedBlock(ShipControl& c, const uint8_t* bytes, size_t size)
{
    if (!bytes || size < kSavedBlockBytes)
        return false;
    Reader r(bytes, size);
    ShipControl v;
    v.routeFollowing = r.Flag();
    v.lastAirUpdate = r.F64();
    v.blowStartLevel = r.I32(0, 100);
    v.manualRudder = r.Flag();
    v.rudderOrder = r.I32(-kAnyInt, kAnyInt);
    v.emergencyBlow = r.Flag();
    v.ventilate = r.Flag();
    v.charge = r.Flag();
    v.crushStress = r.F64();
    v.ventsOpen = r.Flag();
    v.contact = r.Flag();
    v.surfacingEnd = r.F64();
    v.launchRequest = r.I32(-kAnyInt, kAnyInt);
    v.diveStep = r.I32(0, 4);
    v.surfaceStep = r.I32(0, 5);
    v.diveStepTime = r.F64();
    v.surfaceStepTime = r.F64();
    v.activeIsStarboard = r.I32(0, 1) == 1;
    v.arrayState = r.I32(kArrayStowed, kArrayDeployed);
    v.arrayCommand = r.I32(kArrayStop, kArrayDeploy);
    v.wasGrounded = r.Flag();
    v.wasUnderIce = r.Flag();
    if (!r.ok)
        return false;
    c.routeFollowing = v.routeFollowing;
    c.lastAirUpdate = v.lastAirUpdate;
    c.blowStartLevel = v.blowStartLevel;
    c.manualRudder = v.manualRudder;
    c.rudderOrder = v.rudderOrder;
    c.emergencyBlow = v.emergencyBlow;
    c.ventilate = v.ventilate;
    c.charge = v.charge;
    c.crushStress = v.crushStress;
    c.ventsOpen = v.ventsOpen;
    c.contact = v.contact;
    c.surfacingEnd = v.surfacingEnd;
    c.launchRequest = v.launchRequest;
    c.diveStep = v.diveStep;
    c.surfaceStep = v.surfaceStep;
    c.diveStepTime = v.diveStepTime;
    c.surfaceStepTime = v.surfaceStepTime;
    c.activeIsStarboard = v.activeIsStarboard;
    c.arrayState = v.arrayState;
    c.arrayCommand = v.arrayCommand;
    c.wasGrounded = v.wasGrounded;
    c.wasUnderIce = v.wasUnderIce;
    c.arrayStateKnown = true;
    return true;
}
