// The four display sweep models and their rows.
#include "Velmora/simclient/SweepModel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// A station's sizes are outside numbers: bins and rows stay within these.
constexpr int32_t kMaxBins = 3600;
constexpr int32_t kMaxRows = 20000;
constexpr int32_t kMaxCells = 4000000; // bins x rows of one model
constexpr int32_t kMaxLines = 64;      // narrowband contacts read back
constexpr double kTan60 = 1.7320508075688767; // tan(1.0471975511966667)
constexpr double kTan30 = 0.5773502691896257; // tan(0.5235987755983333)

// Gives the number of whole periods that fit in the history, between 1 and kMaxRows: a history of
// 600 with a period of 7 gives 85. Clamping comes before the cast because a double too large for
// int32_t has no defined conversion.
int32_t RowsFor(double history, double period)
{
    // Written as negated comparisons so that NaN, which fails every comparison, also ends up with
    // a single row.
    if (!(period > 0) || !(history > 0))
        return 1;
    const double n = std::trunc(history / period);
    return n < 1 ? 1 : n > kMaxRows ? kMaxRows : static_cast<int32_t>(n);
}

// Folds an index into 0..n-1, negative ones included: % keeps the sign in C++, so -1 of 360 first
// gives -1, and adding n and taking % again gives 359. An n of zero or less yields 0 instead of a
// division by zero.
int32_t Wrap(int32_t i, int32_t n) { return n > 0 ? ((i % n) + n) % n : 0; }

// Raises one bin to the value and leaves it alone if it already holds as much, so overlapping
// contacts and noise keep the strongest mark whatever order they are painted in.
void SetMax(std::vector<uint8_t>& bins, int32_t bin, int value)
{
    if (bins.empty())
        return;
    uint8_t& b = bins[static_cast<size_t>(Wrap(bin, static_cast<int32_t>(bins.size())))];
    const uint8_t v = static_cast<uint8_t>(value & 0xFF);
    if (b < v)
        b = v;
}

// The painted peak of a contact and its spread: e falls off by three quarters across count bins.
void PaintPeak(std::vector<uint8_t>& bins, int32_t centre, int e, int32_t count)
{
    // Worked example: e = 80 over 4 bins paints 80, 65, 50 and 35 from the centre outwards, on
    // both sides. Adding n to the left-hand index and wrapping in SetMax carries a peak near north
    // across the 0/360 seam.
    const int32_t n = static_cast<int32_t>(bins.size());
    for (int32_t i = 0; i < count; ++i) {
        const int v = e - static_cast<int>(std::trunc(std::trunc(3.0 * e * i / count) / 4));
        SetMax(bins, centre + i, v);
        // At i = 0 both sides are the centre bin, which is already painted.
        if (i > 0)
            SetMax(bins, n + centre - i, v);
    }
}

// Peak level of a sonar contact over the row's noise level.
int PeakLevel(int sensorKind, const SensorContact& c, int rowLevel)
{
    // For these two kinds the level comes from the margin over the row's noise, so AddNoise must
    // have set the row's level first; the others use the contact's own level as it is.
    if (sensorKind == 7 || sensorKind == 1) {
        const int s = c.SignalLevel, g = rowLevel;
        if (s <= g)
            return 0;
        // Kind 1 starts from the signal itself, as 4s - 3g is s + 3(s - g), while kind 7 starts
        // from zero. With s = 30 and g = 20 they give 60 and 40. Both stop at 100.
        return sensorKind == 1 ? std::min(4 * s - 3 * g, 100) : std::min(4 * (s - g), 100);
    }
    return c.Level;
}

// Writes a presence flag and then the raw bytes without a length, so the reader has to know the
// bin count from the construction values.
void SaveBins(SaveOut& o, const std::vector<uint8_t>& bins)
{
    o.U16(bins.empty() ? 0 : 1);
    if (!bins.empty())
        o.Bytes(bins.data(), bins.size());
}

// Counterpart of SaveBins; n must be the size the row had when it was saved, or everything after
// it in the stream is read out of step.
bool LoadBins(SaveIn& in, std::vector<uint8_t>& bins, size_t n)
{
    if (in.Flag()) {
        bins.assign(n, 0);
        in.Bytes(bins.data(), n);
    } else {
        bins.clear();
    }
    return in.ok;
}

} // namespace

// Turns degrees into bins by multiplying by 1/360 and truncating: with 720 bins, 90.7 degrees
// gives 181. It serves for widths as well as bearings, and does not wrap, so callers fold the
// result themselves.
int32_t BearingBinOf(int32_t n, double bearing) { return static_cast<int32_t>(n * bearing * 0.002777777777777778); }

SweepTimer::SweepTimer(SweepModel& model, double due, double p) : TimedEvent(kSweepTimer, due, 0), period(p), m_model(&model) {}

// Clears the model's pointer if the timer goes first, so that the model's destructor does not
// delete it a second time. The model clears m_model before deleting, which makes this a no-op on
// that path.
SweepTimer::~SweepTimer()
{
    if (m_model && m_model->Timer == this)
        m_model->Timer = nullptr;
}

// A pointer cannot be saved, so the owning model is named by entity, mount and its place in the
// unit's Sweeps. That place depends on the order of the list, which therefore has to survive a
// save and load unchanged. Without a model nothing is written and the result is false.
bool SweepTimer::SaveOwner(SaveOut& o) const
{
    if (!m_model)
        return false;
    SensorUnit& unit = m_model->Unit();
    int32_t place = 0;
    for (const auto& m : unit.Sweeps) {
        if (m.get() == m_model)
            break;
        ++place;
    }
    o.I32(unit.EntityId());
    o.I16(unit.MountIndex);
    o.I32(place);
    o.F64(period);
    return true;
}

void SweepTimer::Fire()
{
    // The model and the old due time are copied first: rescheduling overwrites the due time, and
    // the tick must be given the moment this beat was due. After the tick nothing of the timer is
    // touched.
    SweepModel* model = m_model;
    const double due = DueTime();
    // A repeating timer is linked in again under its next beat before the tick runs, so the tick
    // may itself stop or move it through SetTimerActive. Without a period it is unlinked but kept,
    // ready to be started again.
    if (period > 0) {
        SetDueTime(NextBeat(due, period));
        Unlink();
        Insert();
    } else {
        Unlink();
    }
    if (model)
        model->Unit().SweepTick(*model, due);
}

SweepModel::SweepModel(SensorUnit& unit, double period, int32_t rowCount, bool startTimer) : m_unit(unit)
{
    // A negative, zero or NaN period becomes 0.
    RowPeriod = period > 0 ? period : 0.0;
    // At least one row, because AdvanceRow takes its indices modulo RowCount.
    RowCount = std::max(rowCount, 1);
    // Each new model takes the unit's next id. A loaded model takes one too, and LoadBase then
    // replaces it with the saved id.
    SweepId = unit.NextSweepId++;
    RowStart = unit.gameTime;
    // The radar and ping models pass false here and make their timer in their own constructors,
    // since they work out RowPeriod only after this one has run.
    if (startTimer)
        Timer = new SweepTimer(*this, unit.gameTime + RowPeriod, RowPeriod);
}

SweepModel::~SweepModel()
{
    // The model owns its timer. The back pointer is cut first so that the timer's destructor does
    // not reach into a model that is being destroyed.
    if (Timer) {
        Timer->m_model = nullptr;
        delete Timer;
    }
}

// Moves the ring of rows on by one when the current row's time is up, and returns true so the
// caller can clear the reused row. Newest is the row being filled, Previous the one just finished.
bool SweepModel::AdvanceRow(double t)
{
    if (t - RowStart < RowPeriod)
        return false;
    Previous = Newest;
    Newest = (Newest + 1) % RowCount;
    // The ring is full when the new row lands on the oldest, which is then given up. With 4 rows,
    // Oldest 0 and Newest 3, the step gives Previous 3, Newest 0 and Oldest 1.
    if (Newest == Oldest)
        Oldest = (Oldest + 1) % RowCount;
    // SampleCount weighs the running mean of the current row, so it starts again with each row.
    SampleCount = 0;
    // Moves by one period and not to t, so late calls do not make the rows drift. A call several
    // periods late still advances one row; the following calls catch up.
    RowStart += RowPeriod;
    return true;
}

// Switching off unlinks the timer but keeps the object. Switching on makes an existing timer due
// at once, while a newly made one waits a full period.
void SweepModel::SetTimerActive(bool on)
{
    if (!on) {
        if (Timer)
            Timer->Unlink();
        return;
    }
    const double now = m_unit.gameTime;
    if (Timer) {
        Timer->SetDueTime(now);
        Timer->Unlink();
        Timer->Insert();
    } else {
        Timer = new SweepTimer(*this, now + RowPeriod, RowPeriod);
    }
}

// The order is the file format. LoadBase begins at RowCount, because LoadSweepModel has already
// taken the period to construct the model; a field added here must be added there in the same
// place.
void SweepModel::SaveBase(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.F64(RowPeriod);
    o.I32(RowCount);
    o.I32(Previous);
    o.I32(Oldest);
    o.I32(Newest);
    o.F64(RowStart);
    o.I32(Reserved40);
    o.I32(Reserved44);
    o.I32(SampleCount);
    o.I32(SweepId);
    o.Marker();
}

// Some fields are set before the check, so a false return leaves the model half loaded.
// LoadSweepModel then discards it.
bool SweepModel::LoadBase(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    const int32_t count = in.I32();
    const int32_t previous = in.I32(), oldest = in.I32(), newest = in.I32();
    RowStart = in.Finite();
    Reserved40 = in.I32();
    Reserved44 = in.I32();
    SampleCount = in.I32();
    SweepId = in.I32();
    // The rows were made for the count the construction values give.
    // The sample count weighs the running mean of a byte: a negative one divides by zero, and one
    // past this overflows the product.
    if (!in.Marker() || count != RowCount || previous < 0 || previous >= count || oldest < 0 || oldest >= count
        || newest < 0 || newest >= count || SampleCount < 0 || SampleCount > INT32_MAX / 256)
        return false;
    // These index the row vectors without further checks, which is why they are stored only once
    // they are known to lie within the rows.
    Previous = previous;
    Oldest = oldest;
    Newest = newest;
    return true;
}

// ---- Broadband ----------------------------------------------------------------------------

PassiveSweep::PassiveSweep(SensorUnit& unit, double bins, double period, double history, bool startTimer)
    : SweepModel(unit, period, RowsFor(history, period), startTimer)
{
    // A bin count that is not finite falls back to 360; the rest is cut to a whole number from 1
    // to kMaxBins.
    BinCount = std::clamp(std::isfinite(bins) ? std::trunc(bins) : 360.0, 1.0, static_cast<double>(kMaxBins));
    // Long histories give way to fine bearings: 3600 bins leave room for 1111 rows within
    // kMaxCells.
    RowCount = std::min(RowCount, std::max(1, kMaxCells / static_cast<int32_t>(BinCount)));
    HistoryLength = std::isfinite(history) ? history : 0.0;
    // The floor grows with the time span covered: 100 rows of 10.3 span 1030, less 30 is 1000,
    // giving a floor of 6. Spans of 31 or less give 0, as the logarithm's argument is held at 1 or
    // more.
    NoiseFloor = 2 * std::log10(std::max(1.0, RowCount * RowPeriod - 30));
    Rows.resize(static_cast<size_t>(RowCount));
    for (BearingRow& r : Rows)
        r.bins.assign(static_cast<size_t>(BinCount), 0);
    // The reply points straight into Rows and at this model's own indices, so Rows must keep its
    // size from here on and the model must stay where it is. LoadRest fills the rows in place for
    // that reason.
    reply = {Rows.data(), &Previous, &Oldest, &RowCount, unit.Trackers, unit.TrackerCount, &unit.gameTime, &unit, SweepId};
}

void PassiveSweep::AddNoise(double t, double heading, int level, int kind)
{
    // The ring reuses old rows, so the previous contents have to go before the first sample;
    // otherwise SetMax and the rising bins below would keep stale peaks.
    if (AdvanceRow(t)) {
        BearingRow& fresh = Rows[static_cast<size_t>(Newest)];
        std::fill(fresh.bins.begin(), fresh.bins.end(), 0);
        fresh.level = 0;
        fresh.time = t;
    }
    BearingRow& r = Rows[static_cast<size_t>(Newest)];
    r.heading = static_cast<int16_t>(std::fmod(heading + 180, 360.0));
    // This kind records the raw level for the row and paints no noise into the bins.
    if (kind == 2) {
        r.level = static_cast<uint8_t>(level);
        ++SampleCount;
        return;
    }
    // A silent sample paints nothing but still counts in the running mean of the row.
    if (level == 0) {
        ++SampleCount;
        return;
    }
    const double d = std::max(0.0, level - NoiseFloor);
    const double g = m_unit.thresholdOffset;
    const int f = d > g ? static_cast<int>(static_cast<int64_t>(std::trunc(d + g)) & 0xFF) : 0;
    r.level = static_cast<uint8_t>(f);
    const double spread = 0.2 * f;
    const int32_t n = static_cast<int32_t>(r.bins.size());
    const double arc = m_unit.arcHalfWidth, o = m_unit.mountBearing, h = m_unit.pointingAzimuth - m_unit.mountBearing;
    // Each bin gets its own draw around f. With f = 50 the spread is 10, so the value is
    // Random(20) + 40.
    auto noise = [&]() { return static_cast<int>(std::trunc(m_unit.Random(2 * spread) + f - spread)); };
    // Running mean over the row's samples: an old value of 40 after 3 samples and a new 60 give
    // (60 + 120) / 4 = 45. SampleCount must therefore be raised once per call, after all the bins
    // are done.
    auto mean = [&](uint8_t old, int value) { return (value + old * SampleCount) / (SampleCount + 1); };
    const bool bothSides = m_unit.operatingFlags & 0x1000;
    const bool secondLobe = m_unit.operatingFlags & SensorBase::kMirroredArc;
    if (!bothSides) {
        // c1 is the centre of the arc and c2 its mirror image about the pointing azimuth less the
        // mount bearing. Mount 90 and pointing 120 give h = 30, c1 = 120 and c2 = 300.
        const double c1 = std::fmod(o + h + 360, 360.0), c2 = std::fmod(h - o + 360, 360.0);
        for (int32_t i = 0; i < n; ++i) {
            const double b = i * 360.0 / n;
            // An arc of 0 means no limit. Otherwise a bin outside the main arc is skipped unless
            // the mirrored arc is switched on and covers it.
            if (arc != 0 && std::fabs(AngleDiff(c1, b)) >= arc
                && !(secondLobe && std::fabs(AngleDiff(c2, b)) < arc))
                continue;
            uint8_t& bin = r.bins[static_cast<size_t>(i)];
            const int v = mean(bin, noise());
            // Within a row a bin can only rise, so the mean lifts weak bins gradually and does not
            // pull down a painted peak.
            if (bin < static_cast<uint8_t>(v & 0xFF))
                bin = static_cast<uint8_t>(v & 0xFF);
        }
    } else {
        const double c1 = std::fmod(o + h, 360.0), c2 = std::fmod(h - o + 360, 360.0);
        const int32_t b1 = BearingBinOf(n, c1), b2 = BearingBinOf(n, c2);
        for (int32_t k = 0; k < n; ++k) {
            // Walks both arcs in step from their centres. The arc test is made on the first side
            // and holds for the second, which lies at the same offset from its own centre.
            const int32_t u = Wrap(b1 + k, n), v = Wrap(b2 + k, n);
            if (arc != 0 && std::fabs(AngleDiff(c1, u * 360.0 / n)) >= arc)
                continue;
            // One draw serves both bins, so the two sides receive the same noise.
            const int R = noise();
            SetMax(r.bins, u, mean(r.bins[static_cast<size_t>(u)], R));
            SetMax(r.bins, v, mean(r.bins[static_cast<size_t>(v)], R));
        }
    }
    ++SampleCount;
}

void PassiveSweep::AddContact(double, const SensorContact& c, double bearing, double)
{
    // Paints into the row that AddNoise last prepared, and PeakLevel may compare with that row's
    // level, so the noise of a tick has to be added before its contacts.
    BearingRow& row = Rows[static_cast<size_t>(Newest)];
    const int32_t n = static_cast<int32_t>(row.bins.size());
    const int e = PeakLevel(m_unit.kind, c, row.level);
    const int w = e == 0 ? 1 : e;
    // The peak reaches 0.07 degrees to each side per unit of level. Level 80 gives 5.6 degrees, or
    // 11 bins of 720 counting the centre. At least one bin keeps PaintPeak painting.
    const int32_t count = std::max(1, BearingBinOf(n, w * 0.07));
    PaintPeak(row.bins, BearingBinOf(n, bearing), e, count);
}

void PassiveSweep::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    // The type tag and the construction values come first, in the order LoadSweepModel reads them;
    // the rest is read by LoadBase and LoadRest.
    o.I32(kPassive);
    o.F64(BinCount);
    o.F64(HistoryLength);
    SaveBase(stream); // the period first: the unit reads it with the construction values
    o.F64(NoiseFloor);
    o.U16(1);
    for (const BearingRow& r : Rows) {
        SaveBins(o, r.bins);
        o.F64(r.time);
        o.I16(r.heading);
        o.U8(r.level);
    }
}

bool PassiveSweep::LoadRest(SaveStreamInterface& stream)
{
    // The constructor has already made the rows from the saved construction values, so this only
    // fills them, and the pointers in the reply stay valid.
    if (!LoadBase(stream))
        return false;
    SaveIn in(stream);
    // The saved floor replaces the one the constructor worked out.
    NoiseFloor = in.Finite();
    if (in.Flag()) {
        for (BearingRow& r : Rows) {
            if (!LoadBins(in, r.bins, static_cast<size_t>(BinCount)))
                return false;
            r.time = in.Finite();
            r.heading = in.I16();
            r.level = in.U8();
        }
    }
    return in.ok;
}

// ---- Narrowband ---------------------------------------------------------------------------

NarrowbandSweep::NarrowbandSweep(SensorUnit& unit, double period, double history, int32_t low, int32_t high, bool startTimer)
    : SweepModel(unit, period, RowsFor(history, period), startTimer)
{
    LowLimit = low;
    HighLimit = high;
    HistoryLength = std::isfinite(history) ? history : 0.0;
    // Until the first AddNoise the threshold stands at 100, so tonal levels up to 100 leave no
    // mark.
    NoiseLevel = 100;
    // These point at the model's own members, so a copied or moved model would still refer to the
    // old one.
    previous = &Previous;
    oldest = &Oldest;
    rowCount = &RowCount;
    lowLimit = low;
    highLimit = high;
    trackers = unit.Trackers;
    trackerCount = unit.TrackerCount;
    contacts = &unit;
    sweepId = SweepId;
}

void NarrowbandSweep::AddNoise(double t, double, int level, int)
{
    // Clearing the levels is enough for the reused row: the old bearings and frequency indices may
    // stay, because a level of 0 renders as nothing.
    if (AdvanceRow(t))
        for (NarrowbandLine& l : Lines)
            for (auto& lv : l.levels)
                lv[static_cast<size_t>(Newest)] = 0;
    const int g = m_unit.thresholdOffset;
    // The noise plus the offset, held within 0 to 255 so that the cast to a byte does not wrap.
    NoiseLevel = static_cast<uint8_t>(level > -g ? std::min(level + g, 255) : 0);
    ++SampleCount;
}

void NarrowbandSweep::AddContact(double t, const SensorContact& c, double bearing, double)
{
    // A contact whose object has no tonal lines leaves no trace on this display.
    const TonalLines* tonal = GetTonalLines(c.TargetIdentity.objectRecord);
    if (!tonal || tonal->Empty())
        return;
    // There is one line per contact id, made on first sight with a slot for every row, so any ring
    // index is valid in it. Several calls within one row overwrite the same slot.
    auto it = std::find_if(Lines.begin(), Lines.end(), [&](const NarrowbandLine& l) { return l.contactId == c.ContactId; });
    if (it == Lines.end()) {
        NarrowbandLine l;
        l.contactId = c.ContactId;
        l.objectIndex = c.TargetIdentity.objectRecord;
        l.bearings.assign(static_cast<size_t>(RowCount), 0.0);
        for (auto& lv : l.levels)
            lv.assign(static_cast<size_t>(RowCount), 0);
        l.frequencyIndex.assign(static_cast<size_t>(RowCount), 0);
        Lines.push_back(std::move(l));
        it = Lines.end() - 1;
    }
    const size_t r = static_cast<size_t>(Newest);
    it->bearings[r] = bearing;
    for (int i = 0; i < 5; ++i) {
        const int v = c.TonalLevels[i];
        // Four per unit above the noise, up to 100: a tonal of 60 over a noise of 50 gives 40, and
        // 25 above is already full strength.
        it->levels[i][r] = static_cast<uint8_t>(v > NoiseLevel ? std::min(4 * (v - NoiseLevel), 100) : 0);
    }
    // Steps through the frequency table four entries per unit of time, offset by the entity id so
    // that two entities of the same record need not step together. Entity 7 at t = 10.6 stores 42
    // + 7 = 49; readers wrap it to the table's size.
    it->frequencyIndex[r] = c.TargetIdentity.entityId + static_cast<int32_t>(std::trunc(4 * t));
}

// Turns "a rows back" into a ring index, counted from the last finished row, or -1 if there is no
// such row. The row still being filled is left out.
int32_t NarrowbandSweep::RowBack(int32_t a) const
{
    // With 4 rows, Previous 0 and Oldest 2, the distance is -2 + 4 = 2: a = 0 gives row 0, a = 1
    // gives row 3, and a = 2 gives -1.
    int32_t available = Previous - Oldest;
    if (Oldest >= Previous)
        available += RowCount;
    if (a < 0 || a >= available)
        return -1;
    return Wrap(RowCount + Previous - a, RowCount);
}

void NarrowbandSweep::RenderLevels(double x, int32_t a, double span, uint8_t* out, int32_t len)
{
    if (!out || len <= 0)
        return;
    // The buffer is blanked before the other checks, so a missing row or an unusable span shows as
    // an empty strip and not as the caller's old data.
    std::fill(out, out + len, 0);
    const int32_t r = RowBack(a);
    if (r < 0 || !(span > 0))
        return;
    for (const NarrowbandLine& l : Lines) {
        const TonalLines* tonal = GetTonalLines(l.objectIndex);
        if (!tonal)
            continue;
        const size_t ri = static_cast<size_t>(r);
        // The first tonal's level sets how wide the contact appears in bearing; 0 counts as 1 so
        // that the width stays positive.
        const double L = l.levels[0][ri] == 0 ? 1 : l.levels[0][ri];
        const double off = std::fabs(x - l.bearings[ri]);
        if (!(off < 0.07 * L + 1))
            continue;
        for (int i = 0; i < 5; ++i) {
            const auto& table = tonal->tables[i];
            if (table.empty())
                continue;
            const double p = l.levels[i][ri];
            // Strength falls by up to three quarters towards the edge of the beam. With p and L at
            // 80, an offset of 0 gives 72 and an offset of 1 gives 64.
            const int t = static_cast<int>(std::trunc(p - (off + 1) * p * 0.75 / (0.07 * L + 2)));
            const int32_t u = table[static_cast<size_t>(Wrap(l.frequencyIndex[ri], static_cast<int32_t>(table.size())))];
            // Maps a frequency of 0..span onto the len cells: 300 in a span of 1000 over 200 cells
            // lands in cell 60. Anything outside the buffer or the two limits is dropped below.
            const double cell = len * static_cast<double>(u) / span;
            if (t > 0 && u >= LowLimit && u <= HighLimit && cell < len && cell >= 0) {
                uint8_t& o = out[static_cast<size_t>(cell)];
                // Where several tonals share a cell the strongest wins.
                o = std::max<uint8_t>(o, static_cast<uint8_t>(std::min(t, 255)));
            }
        }
    }
}

void NarrowbandSweep::RenderLevelsAndFrequencies(double x, int32_t a, double span, int32_t* out, int32_t len)
{
    if (!out || len <= 0)
        return;
    std::fill(out, out + len, 0);
    const int32_t r = RowBack(a);
    if (r < 0 || !(span > 0))
        return;
    for (const NarrowbandLine& l : Lines) {
        const TonalLines* tonal = GetTonalLines(l.objectIndex);
        if (!tonal)
            continue;
        const size_t ri = static_cast<size_t>(r);
        const double L = l.levels[0][ri] == 0 ? 1 : l.levels[0][ri];
        // Narrower than in RenderLevels: level 80 reaches 5.6 degrees here and 6.6 there.
        const double width = std::max(0.07 * L, 1.0);
        const double off = std::fabs(x - l.bearings[ri]);
        if (!(off < width))
            continue;
        for (int i = 0; i < 5; ++i) {
            const auto& table = tonal->tables[i];
            if (table.empty())
                continue;
            const double p = l.levels[i][ri];
            const int t = static_cast<int>(std::trunc(p - (off + 1) * p * 0.75 / (width + 1)));
            // Takes the first frequency of the table and not the stepping one, so the reported
            // number stays steady from row to row.
            const int32_t u = table[0];
            const double cell = len * static_cast<double>(u) / span;
            if (t > 0 && u >= LowLimit && u <= HighLimit && cell < len && cell >= 0) {
                int32_t& o = out[static_cast<size_t>(cell)];
                // Level and frequency share one integer, the level in the last two digits: level
                // 45 at 300 becomes 30045. This holds because AddContact caps levels at 100 and
                // the falloff takes something off even at the centre, which leaves t below 100.
                if (o % 100 < t)
                    o = t + 100 * u;
            }
        }
    }
}

// Finds the first visible tonal at bearing x in the last finished row, using the same width,
// falloff and limits as RenderLevels, so what can be picked matches what is drawn there. Both
// outputs are optional and stay untouched when the result is false.
bool NarrowbandSweep::FindTonal(double x, int32_t* contactId, int32_t* frequency)
{
    const int32_t r = RowBack(0);
    if (r < 0)
        return false;
    const size_t ri = static_cast<size_t>(r);
    for (const NarrowbandLine& l : Lines) {
        const TonalLines* tonal = GetTonalLines(l.objectIndex);
        // A line without tonal data is passed over and does not end the search.
        if (!tonal)
            continue;
        const double L = l.levels[0][ri] == 0 ? 1 : l.levels[0][ri];
        const double off = std::fabs(x - l.bearings[ri]);
        if (!(off < 0.07 * L + 1))
            continue;
        for (int i = 0; i < 5; ++i) {
            const auto& table = tonal->tables[i];
            if (table.empty())
                continue;
            const double p = l.levels[i][ri];
            const int32_t u = table[static_cast<size_t>(Wrap(l.frequencyIndex[ri], static_cast<int32_t>(table.size())))];
            if (std::trunc(p - (off + 1) * p * 0.75 / (0.07 * L + 2)) >= 1 && u >= LowLimit && u <= HighLimit) {
                if (contactId)
                    *contactId = l.contactId;
                if (frequency)
                    *frequency = u;
                return true;
            }
        }
        break; // the first line within the beam decides
    }
    return false;
}

void NarrowbandSweep::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(kNarrowband);
    o.F64(HistoryLength);
    o.I32(LowLimit);
    o.I32(HighLimit);
    SaveBase(stream); // the period first: the unit reads it with the construction values
    o.I32(static_cast<int32_t>(Lines.size()));
    for (const NarrowbandLine& l : Lines) {
        o.I32(l.contactId);
        // Repeated for each line so that LoadRest can reject a line made for a ring of another
        // size.
        o.I32(RowCount);
        // A negative index is written as an absent one and comes back as -1.
        o.U16(l.objectIndex >= 0 ? 1 : 0);
        if (l.objectIndex >= 0)
            o.I32(l.objectIndex);
        o.U16(1);
        for (double b : l.bearings)
            o.F64(b);
        for (const auto& lv : l.levels) {
            o.U16(1);
            o.Bytes(lv.data(), lv.size());
        }
        o.U16(1);
        for (int32_t f : l.frequencyIndex)
            o.I32(f);
    }
    o.U8(NoiseLevel);
}

bool NarrowbandSweep::LoadRest(SaveStreamInterface& stream)
{
    if (!LoadBase(stream))
        return false;
    SaveIn in(stream);
    const int32_t count = in.Count(kMaxLines);
    // Lines are read into a local list and moved in only after every read has succeeded, so a
    // damaged stream leaves Lines as it was.
    std::vector<NarrowbandLine> lines;
    const size_t rows = static_cast<size_t>(RowCount);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        NarrowbandLine l;
        l.contactId = in.I32();
        if (in.I32() != RowCount)
            return false;
        l.objectIndex = in.Flag() ? in.I32() : -1;
        // An absent array still gets its full size in zeros, because the renderers index every
        // array with the ring index.
        l.bearings.assign(rows, 0.0);
        if (in.Flag())
            for (double& b : l.bearings)
                b = in.Finite();
        for (auto& lv : l.levels) {
            lv.assign(rows, 0);
            if (in.Flag())
                in.Bytes(lv.data(), rows);
        }
        l.frequencyIndex.assign(rows, 0);
        if (in.Flag())
            for (int32_t& f : l.frequencyIndex)
                f = in.I32();
        lines.push_back(std::move(l));
    }
    NoiseLevel = in.U8();
    if (!in.ok)
        return false;
    Lines = std::move(lines);
    return true;
}

// ---- Radar --------------------------------------------------------------------------------

RotatingSweep::RotatingSweep(SensorUnit& unit, double maxRange, double b, bool startTimer)
    : SweepModel(unit, 0.0, 1, false)
{
    // A count read back from a beam width comes within rounding of a whole number.
    const double beams = std::isfinite(b) && b >= 1 ? std::min(std::floor(b + 1e-6), static_cast<double>(kMaxBins)) : 1.0;
    // The width and the beam count convert into each other through 360 / (x * 2 pi);
    // LoadSweepModel uses the same formula to get the count back, so the two must change together.
    BeamWidth = 360.0 / (beams * 6.28318530718);
    RotationRate = unit.PingInterval > 0 ? 1.0 / unit.PingInterval : 0.0;
    // A range whose step between rows underflows would make the row count infinite.
    MaxRange = std::isfinite(maxRange) && maxRange > 0 && std::isnormal(maxRange / beams) ? maxRange : 5000.0;
    RangeStep = MaxRange / beams;
    // The time of one turn divided by the beam widths in a circle, so each row covers one beam
    // width of rotation. Without a rotation rate it is 0.
    RowPeriod = RotationRate > 0 ? (1.0 / RotationRate) / (360.0 / BeamWidth) : 0.0;
    // The step was made from the beam count, so this gives about one row per beam, up to the 1111
    // that kMaxCells / kMaxBins allows.
    RowCount = std::clamp(static_cast<int32_t>(std::trunc(MaxRange / RangeStep)), 1, std::min(kMaxRows, kMaxCells / kMaxBins));
    Rows.resize(static_cast<size_t>(RowCount));
    const int32_t bins = std::clamp(static_cast<int32_t>(beams), 1, kMaxBins);
    for (RangeRow& r : Rows) {
        r.bins.assign(static_cast<size_t>(bins), 0);
        r.rangeScale = std::trunc(MaxRange);
    }
    // The timer has to wait until here, as RowPeriod has just been worked out.
    if (startTimer)
        Timer = new SweepTimer(*this, unit.gameTime + RowPeriod, RowPeriod);
    reply = {Rows.data(), &Previous, &Oldest, &RowCount, unit.Trackers, unit.TrackerCount, &unit.on, &unit, &RotationRate,
             &unit.gameTime, SweepId};
}

void RotatingSweep::AddNoise(double t, double, int level, int)
{
    // The result can be ignored: every bin of the row is overwritten below, so nothing old remains
    // in a reused row.
    AdvanceRow(t);
    RangeRow& row = Rows[static_cast<size_t>(Newest)];
    row.time = t;
    // The bearing follows from the time alone and so needs no stored angle: at 0.1 turns per unit
    // of time, t = 12.5 is a quarter into its turn, or 90 degrees.
    BeamBearing = RotationRate > 0 ? 360.0 * (std::fmod(t, 1.0 / RotationRate) * RotationRate) : 0.0;
    row.beamBearing = BeamBearing;
    // The tallest terrain met so far along the beam. The loop must run outwards from the unit for
    // this to work as a shadow.
    double shadow = m_unit.minTargetHeight;
    const int32_t n = static_cast<int32_t>(row.bins.size());
    const SoundSpeedProfile& ssp = GetSoundSpeedProfile();
    for (int32_t i = 0; i < n; ++i) {
        const double r = i * row.rangeScale / n;
        double px = 0, py = 0;
        ProjectPoint(m_unit.position[0], m_unit.position[1], BeamBearing, r, px, py);
        double lv = level;
        if ((m_unit.operatingFlags & SensorBase::kSeaStateAmbient) && r < m_unit.horizonRange) {
            // Clutter from the sea falls with the square of the height: full at 0, nothing from
            // 166 upwards. At height 0 a sea state of 3 adds 105 to the level.
            const double f = (166 - std::min(std::fabs(m_unit.position[2]), 166.0)) / 166;
            lv = std::trunc(f * f * ssp.SoundSpeedProfileView::SeaState * 35 + level);
        }
        // The noise weakens from its full value at the centre towards 0.4 of it at the rim. At the
        // centre a level of 50 leaves Random(20) - 10 after the subtraction below, and negative
        // results become 0.
        const double v = lv * (0.6 * std::pow(static_cast<double>(n - i) / n, 2) + 0.4);
        // What rises above the noise (and the sea's clutter) at that range: a calm, empty sea
        // paints nothing, a rough one speckles near the boat, and an echo stands on a dark scope.
        double value = std::max(0.0, m_unit.Random(0.4 * v) + 0.8 * v - lv);
        double elevation = 0;
        if ((m_unit.operatingFlags & SensorBase::kTerrain) && m_unit.services.terrain
            && m_unit.services.terrain->GetTerrainAt(px, py, 1, &elevation, nullptr, nullptr, nullptr)) {
            // Terrain paints at full strength if it is at least as tall as everything nearer and
            // stands above the combined horizon. Behind it, lower ground and open sea are blanked:
            // after a hill of 200, one of 150 further out shows nothing.
            if (elevation > 0 && elevation >= shadow && HorizonRange(elevation) + m_unit.horizonRange > r) {
                value = 100;
                shadow = elevation;
            } else if (shadow > m_unit.minTargetHeight) {
                value = 0;
            }
        }
        row.bins[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int32_t>(std::trunc(value)) & 0xFF);
    }
}

void RotatingSweep::AddContact(double, const SensorContact& c, double bearing, double range)
{
    // The contact shows up only while the beam passes over it. AddNoise sets BeamBearing, so it
    // must run first for the same tick.
    if (!(std::fabs(bearing - BeamBearing) < 0.5 * BeamWidth))
        return;
    RangeRow& row = Rows[static_cast<size_t>(Newest)];
    const int32_t n = static_cast<int32_t>(row.bins.size());
    const int e = c.Level == 0 ? 1 : c.Level;
    // The 0.01 keeps a contact at exactly full range on the scope: with 100 bins it comes to 99.99
    // and not 100, which would be one past the end.
    const int32_t centre = row.rangeScale > 0 ? platform::ToInt32((n - 0.01) * range / row.rangeScale) : 0;
    const int32_t count = std::max(1, static_cast<int32_t>(e * 0.07 / 3));
    for (int32_t i = 0; i < count; ++i) {
        const int v = e - static_cast<int>(std::trunc(std::trunc(3.0 * e * i / count) / 4));
        for (int32_t bin : {centre + i, centre - i}) {
            // These bins are ranges, not bearings, so a peak is cut off at either end instead of
            // wrapping round. The centre is painted once.
            if (bin < 0 || bin >= n || (i == 0 && bin != centre + i))
                continue;
            uint8_t& b = row.bins[static_cast<size_t>(bin)];
            if (b < v)
                b = static_cast<uint8_t>(v);
        }
    }
}

void RotatingSweep::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(kRotating);
    // The rotation rate and the range step are stored but not used on loading; the constructor
    // derives them again from the unit's interval and the other values.
    o.F64(RotationRate);
    o.F64(BeamWidth);
    o.F64(MaxRange);
    o.F64(RangeStep);
    SaveBase(stream); // the period first: the unit reads it with the construction values
    o.U16(1);
    for (const RangeRow& r : Rows) {
        SaveBins(o, r.bins);
        o.F64(r.time);
        o.F64(r.beamBearing);
        o.F64(r.rangeScale);
    }
}

bool RotatingSweep::LoadRest(SaveStreamInterface& stream)
{
    if (!LoadBase(stream))
        return false;
    SaveIn in(stream);
    if (in.Flag()) {
        for (RangeRow& r : Rows) {
            const size_t n = r.bins.size();
            // The size comes from the rows the constructor made, as the stream holds no length.
            if (!LoadBins(in, r.bins, n))
                return false;
            r.time = in.Finite();
            r.beamBearing = in.Finite();
            // Every row spans the range the model was made with; the beam is a bearing, or -1
            // before it first swept.
            if (in.Finite() != r.rangeScale || r.beamBearing < -1 || r.beamBearing > 360)
                return false;
        }
    }
    return in.ok;
}

// ---- Active echoes ------------------------------------------------------------------------

PingSweep::PingSweep(SensorUnit& unit, double maxRange, double rangeRate, int32_t bins, int32_t slices, bool startTimer)
    : SweepModel(unit, 0.0, std::clamp(slices, 1, kMaxRows), false)
{
    // Unusable values become 0, and with either at 0 the range test in AddNoise fails, so the
    // model paints no noise rows.
    MaxRange = std::isfinite(maxRange) && maxRange > 0 ? maxRange : 0.0;
    RangeRate = std::isfinite(rangeRate) && rangeRate > 0 ? rangeRate : 0.0;
    BinCount = std::clamp(bins, 1, kMaxBins);
    RowCount = std::min(RowCount, std::max(1, kMaxCells / BinCount));
    SliceCount = RowCount;
    // The time an echo needs to cover the full range, shared among the rows: 15000 at a rate of
    // 750 over 20 slices gives 1.
    RowPeriod = RangeRate > 0 ? MaxRange / RangeRate / SliceCount : 0.0;
    Rows.resize(static_cast<size_t>(RowCount));
    for (EchoRow& r : Rows) {
        r.bins.assign(static_cast<size_t>(BinCount), 0);
        // A range is kept per bin only when there are bearings to tell apart; elsewhere an empty
        // vector means there are none.
        if (BinCount >= 2)
            r.ranges.assign(static_cast<size_t>(BinCount), 0);
    }
    if (startTimer)
        Timer = new SweepTimer(*this, unit.gameTime + RowPeriod, RowPeriod);
    reply = {Rows.data(), &Previous, &Oldest, &RowCount, unit.Trackers, unit.TrackerCount, &unit, &unit.gameTime,
             &unit.PingState, &unit.LastPingTime, SweepId};
}

void PingSweep::AddNoise(double t, double heading, int level, int)
{
    // The range from which echoes arrive now. Before the ping and after the full range no row is
    // started, so the last picture stands until the next ping.
    const double R = (t - m_unit.LastPingTime) * RangeRate;
    if (!(R > 0 && R <= MaxRange))
        return;
    AdvanceRow(t);
    EchoRow& row = Rows[static_cast<size_t>(Newest)];
    row.time = t;
    row.heading = static_cast<int16_t>(heading);
    double level2 = level;
    if (m_unit.kind == 1) {
        const double z = m_unit.position[2];
        double e = 0, ice = 0;
        if (m_unit.services.terrain)
            m_unit.services.terrain->GetTerrainAt(m_unit.position[0], m_unit.position[1], 1, &e, &ice, nullptr, nullptr);
        const int k = GetSoundSpeedProfile().BottomType;
        // The bottom's return is a hump over range, centred where a 60 degree slant meets it. With
        // D = 200 the centre is at about 346 and the half width 231, so it runs from 115 to 577.
        const double D = std::fabs(z - e), A = kTan60 * D, W = A - kTan30 * D;
        double G = W > 0 && std::fabs(R - A) < W ? 2.0 * (4 - k) * (W - std::fabs(R - A)) / W : 0.0;
        // In shallow water the bottom adds a minimum at all ranges: D = 50 with a bottom type of 1
        // gives 4.
        if (D < 100)
            G = std::max(G, 2.0 * (5 - k) * (100 - D) * 0.01);
        const double level1 = std::min(100.0, level + G);
        const double Z = std::fabs(z), A2 = kTan60 * Z;
        double W2 = A2 - kTan30 * Z;
        // Ice overhead widens the surface return to twice its reach.
        if (ice != 0)
            W2 *= 2;
        double H = W2 > 0 && std::fabs(R - A2) < W2 ? 5 * (W2 - std::fabs(R - A2)) / W2 : G;
        if (ice != 0) {
            H *= 2;
            // Close under the ice there is a minimum that grows as the unit rises: at a depth of
            // 40 it is 12.
            if (Z < 100)
                H = std::max(H, (100 - Z) * 0.2);
        }
        level2 = std::min(100.0, level1 + H);
    }
    // AddContact compares a contact's range with this to decide whether its echo belongs in this
    // row.
    row.echoRange = static_cast<int32_t>(R);
    if (level2 == 0) {
        std::fill(row.bins.begin(), row.bins.end(), 0);
        std::fill(row.ranges.begin(), row.ranges.end(), 0);
        return;
    }
    const double g = m_unit.thresholdOffset;
    const double c = level2 > -g ? level2 + g : 0;
    row.level = static_cast<uint8_t>(static_cast<int32_t>(c) & 0xFF);
    const double N = 0.2 * level2;
    const int32_t n = static_cast<int32_t>(row.bins.size());
    const double arc = m_unit.arcHalfWidth, h = m_unit.pointingAzimuth;
    for (int32_t i = 0; i < n; ++i) {
        const bool outside = arc != 0 && std::fabs(AngleDiff(h, i * 360.0 / n)) >= arc;
        // Unlike the passive rows, these bins are overwritten and not raised, and the ranges are
        // reset, so noise added after a contact would wipe that contact out.
        row.bins[static_cast<size_t>(i)] =
            outside ? 0 : static_cast<uint8_t>(static_cast<int32_t>(std::trunc(m_unit.Random(c + N))) & 0xFF);
        if (!row.ranges.empty())
            row.ranges[static_cast<size_t>(i)] = 0;
    }
}

void PingSweep::AddContact(double, const SensorContact& c, double bearing, double range)
{
    EchoRow& row = Rows[static_cast<size_t>(Newest)];
    // A contact is painted when it lies within half a slice of the row's range: 10000 over 20 rows
    // makes slices of 500, so within 250. A model with a single row takes every contact.
    if (!(RowCount == 1 || std::fabs(range - row.echoRange) < 0.5 * MaxRange / RowCount))
        return;
    const int32_t n = static_cast<int32_t>(row.bins.size());
    const int e = PeakLevel(m_unit.kind, c, row.level);
    const double width = RowCount == 1 ? 2.0 : e * 0.07;
    const int32_t centre = BearingBinOf(n, bearing);
    const int32_t count = std::max(1, BearingBinOf(n, width));
    for (int32_t i = 0; i < count; ++i) {
        const int v = e - static_cast<int>(std::trunc(std::trunc(3.0 * e * i / count) / 4));
        for (int32_t bin : {centre + i, n + centre - i}) {
            if (i == 0 && bin != centre)
                continue;
            const size_t b = static_cast<size_t>(Wrap(bin, n));
            if (row.bins[b] < static_cast<uint8_t>(v & 0xFF))
                row.bins[b] = static_cast<uint8_t>(v & 0xFF);
            // Where contacts overlap the nearest range is kept. 0 stands for no echo yet.
            if (!row.ranges.empty() && (row.ranges[b] == 0 || row.ranges[b] > range))
                row.ranges[b] = static_cast<int32_t>(range);
        }
    }
}

void PingSweep::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(kPing);
    o.F64(MaxRange);
    o.F64(RangeRate);
    o.I32(BinCount);
    o.I32(SliceCount);
    SaveBase(stream); // the period first: the unit reads it with the construction values
    o.U16(1);
    for (const EchoRow& r : Rows) {
        SaveBins(o, r.bins);
        // Needed because single-bin rows have no ranges; LoadRest reads it to know whether the
        // numbers follow.
        o.U16(r.ranges.empty() ? 0 : 1);
        for (int32_t v : r.ranges)
            o.I32(v);
        o.F64(r.time);
        o.I16(r.heading);
        o.I32(r.echoRange);
        o.U8(r.level);
    }
}

bool PingSweep::LoadRest(SaveStreamInterface& stream)
{
    if (!LoadBase(stream))
        return false;
    SaveIn in(stream);
    if (in.Flag()) {
        for (EchoRow& r : Rows) {
            if (!LoadBins(in, r.bins, static_cast<size_t>(BinCount)))
                return false;
            if (in.Flag()) {
                r.ranges.assign(static_cast<size_t>(BinCount), 0);
                for (int32_t& v : r.ranges)
                    v = in.I32();
            } else {
                r.ranges.clear();
            }
            r.time = in.Finite();
            r.heading = in.I16();
            r.echoRange = in.I32();
            r.level = in.U8();
        }
    }
    return in.ok;
}

// Rebuilds a model in two steps: the construction values are read here in the order each Save
// wrote them, then LoadRest goes on from the same place in the stream. Null means the data could
// not be used. No timer is made for the loaded model.
std::unique_ptr<SweepModel> LoadSweepModel(SensorUnit& unit, SaveStreamInterface& stream)
{
    SaveIn in(stream);
    const int32_t type = in.I32();
    std::unique_ptr<SweepModel> model;
    switch (type) {
    case SweepModel::kPassive: {
        // The declarators are evaluated from left to right, so the reads follow the stream even
        // though the constructor takes the values in another order.
        const double bins = in.Finite(), history = in.Finite(), period = in.Finite();
        if (in.ok)
            model = std::make_unique<PassiveSweep>(unit, bins, period, history, false);
        break;
    }
    case SweepModel::kNarrowband: {
        const double history = in.Finite();
        const int32_t low = in.I32(), high = in.I32();
        const double period = in.Finite();
        if (in.ok)
            model = std::make_unique<NarrowbandSweep>(unit, period, history, low, high, false);
        break;
    }
    case SweepModel::kRotating: {
        in.Finite(); // the rate follows the unit's interval
        const double beamWidth = in.Finite(), maxRange = in.Finite();
        // The range step and the row period are read just to move past them; the constructor
        // derives both.
        in.Finite();
        in.Finite();
        if (in.ok && beamWidth > 0)
            model = std::make_unique<RotatingSweep>(unit, maxRange, 360.0 / (beamWidth * 6.28318530718), false);
        break;
    }
    case SweepModel::kPing: {
        const double maxRange = in.Finite(), rate = in.Finite();
        const int32_t bins = in.I32(), slices = in.I32();
        // The period again, which follows from range, rate and slices.
        in.Finite();
        if (in.ok)
            model = std::make_unique<PingSweep>(unit, maxRange, rate, bins, slices, false);
        break;
    }
    default: return nullptr; // an unknown model: the section cannot be read on
    }
    if (!model || !model->LoadRest(stream))
        return nullptr;
    return model;
}

namespace {
const TonalLines* (*g_tonalSource)(int32_t) = nullptr;
} // namespace

// A source set here replaces the database lookup altogether; passing null brings the database
// back.
void SetTonalLinesSource(const TonalLines* (*source)(int32_t)) { g_tonalSource = source; }

// Returns the tonal tables of an object, built from its profile on first request. Callers have to
// allow for null and for empty tables. A change of database empties the cache, so the pointer
// should be used at once and not stored.
const TonalLines* GetTonalLines(int32_t objectIndex)
{
    if (g_tonalSource)
        return g_tonalSource(objectIndex);
    static auto* cache = new std::map<int32_t, TonalLines>; // lives for the run
    static const GameDatabase* cachedFor = nullptr;
    const GameDatabase* db = MirrorDatabase();
    if (!db || objectIndex < 0)
        return nullptr;
    if (db != cachedFor) {
        cache->clear();
        cachedFor = db;
    }
    if (auto it = cache->find(objectIndex); it != cache->end())
        return &it->second;
    const ObjectRecord* o = db->GetObjectRecordAt(objectIndex);
    const ProfileRecord* p = o && o->profile >= 0 && o->profile < db->GetProfileCount() ? &db->GetProfileTable()[o->profile] : nullptr;
    // The entry is made even when there is no profile, so a missing record is not looked up again.
    // A map keeps its elements in place, so pointers to other entries stay valid.
    TonalLines& lines = (*cache)[objectIndex];
    // Each table receives one frequency, the absolute value of the profile's threshold, so a
    // stepping index wraps to the same entry every time.
    if (p)
        for (int i = 0; i < kProfileValueCount; ++i)
            lines.tables[i].push_back(std::abs(static_cast<int32_t>(p->thresholds[i])));
    return lines.Empty() ? nullptr : &lines;
}
