// Writing and checked reading of the motion-analysis station's saved block.
#include "stations/Vantrel/VantrelBlock.h"

#include <algorithm>
#include <cmath>

#include "simshared/motion/MemorySaveStream.h"
#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/frame/SavedFields.h"

namespace {

// A double that is not a number leaves its field as it was.
void KeepFinite(SavedFieldReader& r, double& field)
{
    // A non-finite value has still been read from the stream, so refusing it does not shift the
    // fields that follow.
    double v = 0;
    if (r.F64(v) && std::isfinite(v))
        field = v;
}

} // namespace

// The order and widths here are the saved format: 20 + 1 + 5 + 72 + 24 + 32 + 1 + 24 = 179 bytes.
// ReadVantrelBlock must take the fields in the same order, and any change makes existing saves
// unreadable.
std::vector<uint8_t> WriteVantrelBlock(const ContactSolutionModel& m)
{
    SavedFieldWriter w;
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
    // Checked once for the whole block, so the reads below need no length tests and a short block
    // is refused before anything is assigned.
    if (!bytes || size < kVantrelBlockBytes)
        return false;
    MemorySaveStream stream(bytes, size);
    SavedFieldReader r(stream);
    const int32_t window = r.I32();
    if (window == 600 || window == 1200 || window == 3600 || window == 14400)
        m.window = window;
    m.selected = r.I32();
    m.previousSelected = r.I32();
    m.mergeIndex = r.I32();
    m.previousMerge = r.I32();
    // Any non-zero byte counts as set, so the model holds a plain true or false whatever the save
    // contains.
    m.contactSelected = r.Take(1) != 0;
    PlotState& p = m.plot;
    for (uint8_t* flag : {&p.lockBearing, &p.lockCourse, &p.lockRange, &p.lockSpeed, &p.centredOnce})
        *flag = r.Take(1) != 0;
    for (double* v : {&p.speed, &p.course, &p.bearing, &p.range, &p.reference.x, &p.reference.y})
        KeepFinite(r, *v);
    // A zoom the view cannot divide by keeps its value.
    double zoom = p.zoom;
    // Read into a copy so the range can be tested before the model changes. The limits themselves
    // are accepted; a saved 200 is dropped and the present zoom stays.
    KeepFinite(r, zoom);
    if (zoom >= 0.0390625 && zoom <= 160)
        p.zoom = zoom;
    KeepFinite(r, p.centre.x);
    KeepFinite(r, p.centre.y);
    for (int32_t* v : {&p.tailSx, &p.tailSy, &p.headSx, &p.headSy, &p.cursorRange, &p.cursorBearing})
        *v = r.I32();
    // The plot adds and subtracts these in ints before it draws them again: as far off-screen as
    // a drawn point may lie, no further.
    constexpr int32_t kFarPixel = 1 << 24;
    // Limits each coordinate to 16777216 either way, so sums and differences of a few of them stay
    // far inside an int.
    for (int32_t* v : {&p.tailSx, &p.tailSy, &p.headSx, &p.headSy})
        *v = std::clamp(*v, -kFarPixel, kFarPixel);
    for (double* v : {&p.tail.x, &p.tail.y, &p.head.x, &p.head.y})
        KeepFinite(r, *v);
    p.somethingDrawn = r.Take(1) != 0;
    for (double* v : {&p.latest, &p.earliest, &p.referenceTime})
        KeepFinite(r, *v);
    m.listsStale = 1;
    return true;
}

std::vector<uint8_t> WriteVantrelCrew(const ContactSolutionModel& m)
{
    SavedFieldWriter w;
    w.I32(m.ticksSinceUpdate);
    w.F64(m.lastClock);
    // The state passes through a signed field and is cast back on reading, which keeps all 32
    // bits.
    w.I32(static_cast<int32_t>(m.random.State()));
    return w.out;
}

bool ReadVantrelCrew(ContactSolutionModel& m, const uint8_t* bytes, size_t size)
{
    if (!bytes || size < kVantrelCrewBytes)
        return false;
    MemorySaveStream stream(bytes, size);
    SavedFieldReader r(stream);
    // A pass resets the count at three ticks.
    const int32_t ticks = r.I32In(0, 2);
    const double clock = r.Finite();
    const int32_t random = r.I32();
    // The three values wait in locals until every read has succeeded, so a refused tail cannot
    // leave the model half changed.
    if (!r.ok)
        return false;
    m.ticksSinceUpdate = ticks;
    m.lastClock = clock;
    m.random.Seed(static_cast<unsigned>(random));
    return true;
}
