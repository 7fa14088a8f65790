// Writing and checked reading of the motion-analysis station's saved block.
#include "stations/Vantrel/VantrelBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stations/Vantrel/ContactSolutionModel.h"

namespace {

class VantrelBlockWriter {
public:
    void Put(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U8(uint8_t v) { Put(v, 1); }
    void I32(int32_t v) { Put(static_cast<uint32_t>(v), 4); }
    void F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        Put(u, 8);
    }
    std::vector<uint8_t> out;
};

class VantrelBlockReader {
public:
    explicit VantrelBlockReader(const uint8_t* p) : m_p(p) {}
    uint64_t Get(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(m_p[m_pos + i]) << (8 * i);
        m_pos += static_cast<size_t>(bytes);
        return v;
    }
    uint8_t U8() { return static_cast<uint8_t>(Get(1)); }
    int32_t I32() { return static_cast<int32_t>(static_cast<uint32_t>(Get(4))); }
    // A non-finite value leaves the field as it was.
    void F64(double& field)
    {
        const uint64_t u = Get(8);
        double v;
        std::memcpy(&v, &u, 8);
        if (std::isfinite(v))
            field = v;
    }

private:
    const uint8_t* m_p;
    size_t m_pos = 0;
};

} // namespace

std::vector<uint8_t> WriteVantrelBlock(const ContactSolutionModel& m)
{
    VantrelBlockWriter w;
    w.I32(m.window);
    w.I32(m.selected);
    w.I32(m.previousSelected);
    w.I32(m.mergeIndex);
    w.I32(m.previousMerge);
    w.U8(m.contactSelected);
    const PlotState& p = m.plot;
    for (uint8_t flag : {p.lockBearing, p.lockCourse, p.lockRange, p.lockSpeed, p.centredOnce})
        w.U8(flag);
    for (double v : {p.speed, p.course, p.bearing, p.range, p.reference.x, p.reference.y, p.zoom, p.centre.x, p.centre.y})
        w.F64(v);
    for (int32_t v : {p.tailSx, p.tailSy, p.headSx, p.headSy, p.cursorRange, p.cursorBearing})
        w.I32(v);
    for (double v : {p.tail.x, p.tail.y, p.head.x, p.head.y})
        w.F64(v);
    w.U8(p.somethingDrawn);
    for (double v : {p.latest, p.earliest, p.referenceTime})
        w.F64(v);
    return w.out;
}

bool ReadVantrelBlock(ContactSolutionModel& m, const uint8_t* bytes, size_t size)
{
    if (!bytes || size < kVantrelBlockBytes)
        return false;
    VantrelBlockReader r(bytes);
    const int32_t window = r.I32();
    if (window == 600 || window == 1200 || window == 3600 || window == 14400)
        m.window = window;
    m.selected = r.I32();
    m.previousSelected = r.I32();
    m.mergeIndex = r.I32();
    m.previousMerge = r.I32();
    m.contactSelected = r.U8() != 0;
    PlotState& p = m.plot;
    for (uint8_t* flag : {&p.lockBearing, &p.lockCourse, &p.lockRange, &p.lockSpeed, &p.centredOnce})
        *flag = r.U8() != 0;
    for (double* v : {&p.speed, &p.course, &p.bearing, &p.range, &p.reference.x, &p.reference.y})
        r.F64(*v);
    // A zoom the view cannot divide by keeps its value.
    double zoom = p.zoom;
    r.F64(zoom);
    if (zoom >= 0.0390625 && zoom <= 160)
        p.zoom = zoom;
    r.F64(p.centre.x);
    r.F64(p.centre.y);
    for (int32_t* v : {&p.tailSx, &p.tailSy, &p.headSx, &p.headSy, &p.cursorRange, &p.cursorBearing})
        *v = r.I32();
    // The plot adds and subtracts these in ints before it draws them again: as far off-screen as
    // a drawn point may lie, no further.
    constexpr int32_t kFarPixel = 1 << 24;
    for (int32_t* v : {&p.tailSx, &p.tailSy, &p.headSx, &p.headSy})
        *v = std::clamp(*v, -kFarPixel, kFarPixel);
    for (double* v : {&p.tail.x, &p.tail.y, &p.head.x, &p.head.y})
        r.F64(*v);
    p.somethingDrawn = r.U8() != 0;
    for (double* v : {&p.latest, &p.earliest, &p.referenceTime})
        r.F64(*v);
    m.listsStale = 1;
    return true;
}
