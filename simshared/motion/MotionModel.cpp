// Motion model: construction, the command channels and the replay of their events in time order.
#include "simshared/motion/MotionModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Channels grow by this many slots at a time, and CompactCommands shrinks them to a multiple of
// four as well.
constexpr int kSlotStep = 4;

// Guards the per-channel arrays, which are indexed by c with no further check.
bool ValidChannel(int c) { return c >= 0 && c < MotionChannel::kCount; }

// std::fmod(v, m) for m > 0, to the bit: below 2m the remainder is v itself or v - m, and that
// subtraction is exact (its operands lie within a factor of two); fmod's call costs more than
// the whole of it in the per-frame state queries.
double FastFmod(double v, double m)
{
    if (v >= 0 && v < m)
        return v;
    if (v >= m && v < 2 * m)
        return v - m;
    // Negative values and NaN fail both tests above and end up here. The result keeps the sign of
    // v, which is why both angle conversions add a turn when it is below 0.
    return std::fmod(v, m);
}

} // namespace

// A bearing runs clockwise from +y, the stored angle anticlockwise from +x, so the angle is 90
// minus the bearing; 450 adds a whole turn to keep ordinary bearings positive. Bearing 0 gives 90
// degrees, bearing 90 gives 360 and so 0, and bearing 500 gives -50, which becomes 310.
double BearingToMotionAngle(double bearing)
{
    double deg = FastFmod(450.0 - bearing, 360.0);
    if (deg < 0)
        deg += 360.0; // keeps every stored heading inside one turn
    return deg * kPi / 180.0;
}

// The same reflection undoes BearingToMotionAngle: angle 0 gives bearing 90 and angle pi gives
// 270. The correction below is needed for angles beyond 450 degrees.
double MotionAngleToBearing(double angle)
{
    double deg = FastFmod(450.0 - angle * 180.0 / kPi, 360.0);
    if (deg < 0)
        deg += 360.0;
    return deg;
}

MotionModel::MotionModel(int32_t modeWord, double t, const MotionInit* init)
{
    mode = modeWord;
    referenceTime = t;
    // Both clocks start together, so a time before t counts as winding back and the first forward
    // replay re-plans from t on.
    appliedUntil = t;
    if (init)
        Init(t, *init);
}

MotionModel::~MotionModel() = default;

void MotionModel::SetMode(int32_t m) { mode = m; }

void MotionModel::SetModeAt(int32_t m, double t)
{
    // The model is advanced under the old mode first; switching before that would apply the new
    // mode to time already past.
    Advance(t);
    SetMode(m);
}

int32_t MotionModel::GetMode() { return mode; }

void MotionModel::SetShapeFactor(double t, double a) { SetShapeFactors(t, a, 2 * a); }

void MotionModel::SetShapeFactors(double t, double a, double b)
{
    // The motion up to t has to be worked out with the old factors before they are replaced.
    // SetMass follows the same order.
    Advance(t);
    shapeFactorA = static_cast<float>(a);
    shapeFactorB = static_cast<float>(b);
}

void MotionModel::SetMass(double t, double m)
{
    Advance(t);
    mass = m;
}

// Frees the commands whose start and end both lie more than expiryMargin before t. With a margin
// of 5 and t = 20, a command from 8 to 12 goes and one from 8 to 16 stays. The margin bounds how
// far back a replay can undo events, since NextDueCommand passes over freed slots.
void MotionModel::ExpireCommands(int c, double t)
{
    if (!ValidChannel(c))
        return;
    const double margin = t - expiryMargin;
    std::vector<MotionCommand>& slots = commands[c];
    for (size_t i = 0; i < slots.size(); ++i) {
        MotionCommand& cmd = slots[i];
        // An open end is stored as -1.0, which is below any margin above -1, so an open-ended
        // command is judged by its start alone.
        if (cmd.done || !(cmd.start < margin && cmd.end < margin))
            continue;
        // A command the other side has not heard of yet must survive until it is sent.
        if (mirroring && !cmd.sent)
            continue;
        cmd.done = 1;
        // Moving the search start back to 0 opens more slots to the scan, so the known due time
        // has to be dropped. Freeing another slot only removes events, which leaves the bound
        // early but still valid.
        if (searchStart[c] == static_cast<int32_t>(i)) {
            searchStart[c] = 0;
            ForgetDue(c);
        }
    }
}

// Moves the live commands to the front without changing their order, which ScheduleCommand relies
// on when it takes the neighbouring slots as the commands before and after the new one. The search
// start follows its command to the new slot.
void MotionModel::CompactCommands(int c)
{
    if (!ValidChannel(c))
        return;
    std::vector<MotionCommand>& slots = commands[c];
    const size_t count = slots.size();
    size_t w = 0;
    while (w < count && !slots[w].done)
        ++w;
    if (w == count)
        return; // no free slot: nothing to do
    const int32_t search = searchStart[c];
    bool moved = false;
    // This has to happen before the loop, which may move a different command into slot w.
    if (searchStart[c] == static_cast<int32_t>(w))
        searchStart[c] = 0;
    for (size_t i = w + 1; i < count; ++i) {
        if (slots[i].done)
            continue;
        moved = true;
        slots[w] = slots[i];
        // The source still holds a copy, so it is marked free at once or the command would be
        // replayed twice.
        slots[i].done = 1;
        if (searchStart[c] == static_cast<int32_t>(i))
            searchStart[c] = static_cast<int32_t>(w);
        ++w;
    }
    // By now w is the number of live commands. The vector shrinks only when under half of it is
    // used, and keeps room to grow: 9 live commands in 40 slots give 4 * (3 * 3 / 2) = 16. The new
    // size is larger than w, so no live command is cut off.
    if (w > 4 && w < count / 2) {
        const size_t n = 4 * ((3 * (w / 4 + 1)) / 2);
        if (n != count) {
            slots.resize(n);
            commandCount[c] = static_cast<uint16_t>(n);
            if (searchStart[c] >= static_cast<int32_t>(n))
                searchStart[c] = 0;
        }
    }
    // The due time was found by scanning from the old search start over the old slots, so it is
    // dropped when either has changed.
    if (moved || searchStart[c] != search)
        ForgetDue(c);
}

// Ends what the channel is doing at t and removes what it would do later; the result tells whether
// any command was touched. For t = 10, a command starting at 12 is freed, while one from 5 to 15,
// or from 5 with an open end, now ends at 10.
bool MotionModel::CancelChannel(int c, double t)
{
    if (!ValidChannel(c))
        return false;
    // A cancel heard late (a mirror's) winds the model back first, as a late command does: the
    // commands it cuts short must not have run on past it.
    cacheTime = -1.0;
    if (t < referenceTime)
        ApplyCommands(t);
    searchStart[c] = 0;
    ForgetDue(c);
    bool changed = false;
    for (MotionCommand& cmd : commands[c]) {
        if (cmd.done)
            continue;
        if (cmd.start > t) {
            cmd.done = 1;
            // Commands with equal start and end have no duration to cut, so the branch below
            // leaves those at or before t alone.
            changed = true;
        } else if (cmd.start != cmd.end && (cmd.end > t || cmd.end == -1.0)) {
            cmd.end = t;
            if (cmd.start == t)
                cmd.done = 1;
            changed = true;
        }
    }
    return changed;
}

void MotionModel::StartMirroring()
{
    for (int c = 0; c < MotionChannel::kCount; ++c) {
        // ExpireCommands holds back unsent commands while mirroring is on, so the ones already
        // planned are marked as sent or they would keep their slots.
        for (MotionCommand& cmd : commands[c])
            cmd.sent = 1;
        if (!commands[c].empty())
            searchStart[c] = 0;
        ForgetDue(c);
    }
    mirroring = 1;
}

bool MotionModel::StopMirroring()
{
    mirroring = 0;
    depthPending = 0;
    // SettleReplanning acts on these flags, so clearing them keeps later replays from planning an
    // abandoned turn again.
    headingChange.pending = 0;
    courseChange.pending = 0;
    pitchChange.pending = 0;
    return false;
}

// Looks for a live command with exactly this start, value and length. Comparing doubles for
// equality works because ScheduleCommand stores the end as the same sum, start + duration.
bool MotionModel::HasCommand(double start, double duration, int c, double value)
{
    if (!ValidChannel(c))
        return false;
    for (const MotionCommand& cmd : commands[c]) {
        if (cmd.done || cmd.endApplied || cmd.channel != c || cmd.value != value || cmd.start != start)
            continue;
        if (duration == -1.0) {
            // An open end may also appear as the plain sum with a duration of -1: a command
            // starting at 20 then ends at 19.
            if (cmd.end == -1.0 || cmd.end == start - 1)
                return true;
        } else if (cmd.end == start + duration) {
            return true;
        }
    }
    return false;
}

// Puts one command into the channel's time-ordered slots. A running predecessor is cut at t and
// later starters are dropped, so the commands of a channel follow each other without overlapping.
// A duration of -1.0 leaves the end open, and 0 makes an instant command whose end equals its
// start.
void MotionModel::ScheduleCommand(double t, double duration, int c, double value, bool sent)
{
    // A command with no finite time or value would poison the state of every later read.
    if (!ValidChannel(c) || !std::isfinite(t) || !std::isfinite(duration) || !std::isfinite(value))
        return;
    if (duration < 0 && duration != -1.0)
        duration = 0; // nothing ends before it starts
    cacheTime = -1.0;
    if (t < referenceTime)
        ApplyCommands(t); // winds the model back to t first

    ForgetDue(c);
    std::vector<MotionCommand>& slots = commands[c];
    size_t i = slots.size();
    if (!slots.empty()) {
        // Expiring and compacting first brings the free slots to the back, so the search below
        // finds the place in time order instead of a gap among older commands.
        ExpireCommands(c, referenceTime);
        CompactCommands(c);
        for (size_t k = 0; k < slots.size(); ++k) {
            // A waiting command that starts after t may be overwritten, since the new one
            // supersedes it anyway. One starting exactly at t is passed over, so the new command
            // comes after it and its effect is the later one.
            if (slots[k].done || (!slots[k].endApplied && slots[k].start > t)) {
                i = k;
                break;
            }
        }
    }
    if (i == slots.size()) {
        if (slots.size() + kSlotStep > MotionModel::kMaxSlots)
            return; // only a runaway plan gets here; its channel stops growing
        slots.resize(slots.size() + kSlotStep); // new slots are free, start and end -1.0
        commandCount[c] = static_cast<uint16_t>(slots.size());
    }

    MotionCommand& cmd = slots[i];
    // A reused slot still carries applied marks and report stamps of its former command; left in
    // place they would hide the new events.
    cmd = MotionCommand{};
    cmd.start = t;
    cmd.end = duration == -1.0 ? -1.0 : t + duration;
    cmd.value = value;
    cmd.channel = c;
    cmd.done = 0;
    cmd.sent = sent ? 1 : 0;

    // Forward scans begin at searchStart, so it must not lie behind the new command.
    if (searchStart[c] > static_cast<int32_t>(i))
        searchStart[c] = static_cast<int32_t>(i);

    bool compact = false;
    if (i > 0) {
        MotionCommand& prev = slots[i - 1];
        // With a predecessor from 0 to 10 and a new command at 4, the predecessor now ends at 4.
        // If it also started at 4 nothing of it is left, and its slot is freed.
        if (prev.start != prev.end && (prev.end > t || prev.end == -1.0)) {
            prev.end = t;
            if (prev.start == t) {
                prev.done = 1;
                compact = true;
            }
        }
    }
    // A new command supersedes every command of its channel that would start after it.
    for (size_t k = i + 1; k < slots.size(); ++k)
        slots[k].done = 1;
    if (compact)
        CompactCommands(c);
}

// Finds the next event of one channel that lies before the best found so far, or after it when
// winding back. The argument time carries that best from channel to channel, with -1.0 for none,
// and the outputs are written only when this channel improves on it. On a tie the channel asked
// first therefore wins.
bool MotionModel::NextDueCommand(double t, int c, int count, int& index, double& time, double& value,
                                 bool& isStart)
{
    if (!ValidChannel(c))
        return false;
    std::vector<MotionCommand>& slots = commands[c];
    if (count > static_cast<int>(slots.size()))
        count = static_cast<int>(slots.size());
    bool found = false;
    if (t >= referenceTime) {
        for (int i = searchStart[c] < 0 ? 0 : searchStart[c]; i < count; ++i) {
            const MotionCommand& cmd = slots[i];
            if (cmd.done)
                continue;
            // The end is tested before the start, and only a strictly earlier time replaces it. An
            // instant command thus has its end applied first, with 0, and then its start, whose
            // value stays in force. Likewise a predecessor's end goes before a successor's start
            // at the same time.
            if (!cmd.endApplied && cmd.end >= 0 && cmd.end <= t && (time == -1.0 || cmd.end < time)) {
                time = cmd.end;
                value = 0;
                index = i;
                isStart = false;
                found = true;
            }
            if (!cmd.startApplied && cmd.start >= 0 && cmd.start <= t && (time == -1.0 || cmd.start < time)) {
                time = cmd.start;
                value = cmd.value;
                index = i;
                isStart = true;
                found = true;
            }
        }
    } else {
        // A search start of 0 may simply mean that the position was reset, so the backward scan
        // then begins at the last slot.
        int from = searchStart[c] == 0 ? count - 1 : searchStart[c];
        if (from >= count)
            from = count - 1;
        for (int i = from; i >= 0; --i) {
            const MotionCommand& cmd = slots[i];
            if (cmd.done)
                continue;
            // Undoing an end puts the command's value back in force. Winding back from 10 to 4
            // over a command with value 5 from 2 to 8 restores 5 at time 8 and leaves the start at
            // 2 applied. An event exactly at t is not undone.
            if (cmd.endApplied && cmd.end >= 0 && t < cmd.end && (time == -1.0 || cmd.end > time)) {
                time = cmd.end;
                value = cmd.value;
                index = i;
                isStart = false;
                found = true;
            }
            // Where one command ends at 4 and the next starts at 4, the later slot is scanned
            // first and keeps the tie. Its start is undone, giving 0, and then the earlier
            // command's end, giving that command's value: the reverse of the forward order.
            if (cmd.startApplied && cmd.start >= 0 && t < cmd.start && (time == -1.0 || cmd.start > time)) {
                time = cmd.start;
                value = cmd.start == cmd.end ? cmd.value : 0;
                index = i;
                isStart = true;
                found = true;
            }
        }
    }
    return found;
}

// Carries out the re-plans asked for by ApplyEvent and returns true if any was made, so the caller
// searches again for due events. All three flags are clear on return on every path; ApplyCommands
// needs this to finish.
bool MotionModel::SettleReplanning(double t, bool& replanAll, bool& replanTurns, bool& replanHold)
{
    if (replanAll) {
        ContinueManeuvers(t);
        // ContinueManeuvers stands for the narrower re-plans too, so their flags are cleared with
        // it.
        replanAll = replanTurns = replanHold = false;
        return true;
    }
    bool replanned = false;
    if (replanHold) {
        // A maneuver whose own time is already t, to within 1e-10, was planned at this moment;
        // planning it again would gain nothing and keep the caller looping.
        if (roll.active && roll.headingHold && std::fabs(roll.time - t) > 1e-10) {
            UpdateHeadingHold(t);
            replanned = true;
        }
        replanHold = false;
    }
    if (replanTurns) {
        if (headingChange.pending && std::fabs(headingChange.time - t) > 1e-10) {
            ChangeHeading(t, headingChange.target, headingChange.radius);
            replanned = true;
        }
        if (courseChange.pending && std::fabs(courseChange.time - t) > 1e-10) {
            ChangeCourse(t, courseChange.target, courseChange.radius);
            replanned = true;
        }
        replanTurns = false;
    }
    return replanned;
}

// Marks one event as applied or undone and passes its value to the setter of its channel. Going
// forward, a change that upsets running maneuvers also raises a re-plan flag. Winding back sets
// those flags to false, since undoing old events must not create new plans.
void MotionModel::ApplyEvent(int c, int index, double time, double value, bool isStart, bool& replanAll,
                             bool& replanTurns, bool& replanHold)
{
    // The next scan continues from this slot, so the known due time of the channel no longer fits
    // and is dropped.
    searchStart[c] = index;
    ForgetDue(c);
    MotionCommand& cmd = commands[c][index];
    const uint8_t mark = forward ? 1 : 0;
    if (isStart)
        cmd.startApplied = mark;
    else
        cmd.endApplied = mark;
    const bool fwd = forward != 0;

    switch (c) {
    case MotionChannel::SetX:
        // A set position or angle has nothing to switch off, so the end of such a command does
        // nothing beyond its mark.
        if (isStart)
            SetX(time, value);
        break;
    case MotionChannel::SetY:
        if (isStart)
            SetY(time, value);
        break;
    case MotionChannel::SetH:
        if (isStart)
            SetH(time, value);
        break;
    case MotionChannel::SetR:
        if (isStart)
            SetR(time, value);
        break;
    case MotionChannel::SetZ:
    case MotionChannel::SetP:
    case MotionChannel::SetObjP:
        if (isStart) {
            if (c == MotionChannel::SetZ)
                SetZ(time, value);
            else if (c == MotionChannel::SetP)
                SetP(time, value);
            else
                SetObjP(time, value);
            replanAll = fwd;
        }
        break;
    // The rates need no test for start or end: NextDueCommand already hands over 0 for a forward
    // end and the command's value when that end is undone.
    case MotionChannel::VelX: SetVelX(time, value); break;
    case MotionChannel::VelY: SetVelY(time, value); break;
    case MotionChannel::VelZ: SetVelZ(time, value); break;
    case MotionChannel::SetAbsVelX: SetAbsVelX(time, value); break;
    case MotionChannel::SetAbsVelY: SetAbsVelY(time, value); break;
    case MotionChannel::SetAbsVelZ: SetAbsVelZ(time, value); break;
    case MotionChannel::SetVel:
        if (isStart) {
            SetVel(time, value);
            replanAll = fwd;
        }
        break;
    case MotionChannel::SetAcc:
        // Carries the acceleration in force: forward it cuts it to 0, wound back it restores it.
        if (isStart != fwd) {
            SetAcc(time, value);
            replanAll = fwd;
        }
        break;
    case MotionChannel::SetAcc2:
        SetAcc2(time, value);
        replanAll = fwd;
        break;
    case MotionChannel::SetEllipseAxis: SetEllipseAxis(time, value); break;
    case MotionChannel::SetEllipseOrient: SetEllipseOrient(time, value); break;
    case MotionChannel::SetHeadRad: SetHeadRad(time, value); break;
    case MotionChannel::SetObjHeadRad:
        SetObjHeadRad(time, value);
        // A roll that holds the heading depends on how the body turns, so a new body heading
        // radius asks for just that re-plan.
        replanHold = fwd;
        break;
    case MotionChannel::SetPitchRad:
    case MotionChannel::SetObjPitchRad:
        if (c == MotionChannel::SetPitchRad)
            SetPitchRad(time, value);
        else
            SetObjPitchRad(time, value);
        replanTurns = fwd;
        break;
    case MotionChannel::SetRollRad: SetRollRad(time, value); break;
    case MotionChannel::SetObjRollRad: SetObjRollRad(time, value); break;
    case MotionChannel::SetAbsAccX: SetAbsAccX(time, value); break;
    case MotionChannel::SetAbsAccY: SetAbsAccY(time, value); break;
    case MotionChannel::SetAbsAccZ: SetAbsAccZ(time, value); break;
    default: break; // channel 0 only marks the event
    }
}

// Cheap test that spares most calls of NextDueCommand. It keeps the earliest unapplied event time
// per channel, with bit c of dueKnown telling whether dueFrom[c] is current. Code that adds or
// reorders events must call ForgetDue, or a due event would be passed over.
bool MotionModel::MayBeDue(int c, double t)
{
    if (t < referenceTime)
        return true; // winding back: the bounds only describe forward replays
    if (!(dueKnown & (1u << c))) {
        // A channel with nothing left keeps HUGE_VAL, which no finite t reaches. The scan has to
        // use the same conditions as the forward branch of NextDueCommand.
        double from = HUGE_VAL;
        const std::vector<MotionCommand>& slots = commands[c];
        for (size_t i = searchStart[c] < 0 ? 0 : searchStart[c]; i < slots.size(); ++i) {
            const MotionCommand& cmd = slots[i];
            if (cmd.done)
                continue;
            if (!cmd.endApplied && cmd.end >= 0 && cmd.end < from)
                from = cmd.end;
            if (!cmd.startApplied && cmd.start >= 0 && cmd.start < from)
                from = cmd.start;
        }
        dueFrom[c] = from;
        dueKnown |= 1u << c;
    }
    // Marks made by others after this (sent, done) only remove events, so the bound still holds.
    return t >= dueFrom[c];
}

// Replays events in time order up to t, or undoes those after t when t lies before referenceTime.
// Each pass of the loop picks one event over all channels and applies it, then searches again,
// because a re-plan may have added or removed events.
void MotionModel::ApplyCommands(double t)
{
    // ScheduleCommand and CancelChannel also lead here. A call reached while a replay is running
    // returns at once and leaves the events to the outer loop.
    if (applying)
        return;
    // Most queries of a pass find nothing due on any channel: the loop below would ask all of
    // them and conclude the same.
    if (t >= referenceTime && t < nothingDueBefore) {
        // The shortcut still has to leave forward and appliedUntil as the full loop would.
        forward = 1;
        if (t > appliedUntil)
            appliedUntil = t;
        return;
    }
    applying = 1;
    forward = t >= referenceTime ? 1 : 0;
    bool replanAll = false, replanTurns = false, replanHold = false;
    double lastTime = -1.0;
    // A sound plan settles after a few re-plans at one moment; a state gone non-finite would re-plan
    // forever, so re-planning at one moment, and the events of one call, are bounded.
    constexpr int kMaxReplansPerMoment = 8;
    constexpr int kMaxReplansPerCall = 2000;
    constexpr long kMaxEventsPerCall = 20000;
    int replans = 0;
    double replanMoment = -1.0;
    int replansAtMoment = 0;
    long events = 0;
    auto settle = [&](double moment) {
        if (moment != replanMoment) {
            replanMoment = moment;
            replansAtMoment = 0;
        }
        // The ninth request at one moment is refused. The flags are dropped with it, otherwise the
        // loop would ask again on its next pass.
        if (++replansAtMoment > kMaxReplansPerMoment || ++replans > kMaxReplansPerCall) {
            replanAll = replanTurns = replanHold = false;
            return false;
        }
        return SettleReplanning(moment, replanAll, replanTurns, replanHold);
    };

    while (events++ < kMaxEventsPerCall) {
        double time = -1.0, value = 0;
        int index = 0, channel = -1;
        bool isStart = false;
        for (int k = 0; k < MotionChannel::kCount; ++k) {
            // Events at the same time on two channels go in ascending channel order forward and in
            // descending order backward, so undoing them mirrors how they were applied.
            const int c = forward ? k : MotionChannel::kCount - 1 - k;
            int idx = 0;
            double v = 0;
            bool st = false;
            if (MayBeDue(c, t) && NextDueCommand(t, c, static_cast<int>(commands[c].size()), idx, time, v, st)) {
                channel = c;
                index = idx;
                value = v;
                isStart = st;
            }
        }
        if (channel >= 0) {
            // Re-planning waits until the time moves on, so several events at one moment lead to
            // one re-plan. Events before appliedUntil are being replayed after a wind-back and
            // were planned for the first time round, so they ask for none.
            if (time != lastTime && time >= appliedUntil && (replanAll || replanTurns || replanHold) && settle(time))
                continue; // the new plan may have changed what is due
            ApplyEvent(channel, index, time, value, isStart, replanAll, replanTurns, replanHold);
            lastTime = time;
            continue;
        }
        // Nothing more is due, but the last events may still want a re-plan, which can itself
        // bring new events up to t. If the limit refuses it, the flags are clear and the next pass
        // ends the loop.
        if (lastTime >= appliedUntil && (replanAll || replanTurns || replanHold)) {
            const bool all = replanAll;
            if (settle(lastTime) || all)
                continue;
        }
        break;
    }
    if (t > appliedUntil)
        appliedUntil = t;
    constexpr uint32_t kEveryChannel = (1u << MotionChannel::kCount) - 1;
    // The shortcut at the top needs the bound of every channel. If one is unknown, -HUGE_VAL
    // switches it off, since the missing channel might hold the earliest event.
    if ((dueKnown & kEveryChannel) == kEveryChannel) {
        double earliest = HUGE_VAL;
        for (double from : dueFrom)
            earliest = std::min(earliest, from);
        nothingDueBefore = earliest;
    } else {
        nothingDueBefore = -HUGE_VAL;
    }
    applying = 0;
}

// Opens a new series of look-ahead queries, in which FindNextEvent reports each event once. A
// stamp has four bits: after 15 comes 0, and the stale value is then 15. The high half of
// reportStamps belongs to the start, the low half to the end.
uint8_t MotionModel::NextQueryStamp()
{
    queryStamp = static_cast<uint8_t>((queryStamp + 1) % 16);
    // Marks left by the series that last used this stamp, 16 series ago, would hide events that
    // are still due; hand them the previous stamp, whose series is over.
    const uint8_t stale = static_cast<uint8_t>((queryStamp + 15) % 16);
    // The loop relies on the channel numbers from SetVel to SetAcc2 being adjacent; FindNextEvent
    // searches the same range.
    for (int c = MotionChannel::SetVel; c <= MotionChannel::SetAcc2; ++c) {
        for (MotionCommand& cmd : commands[c]) {
            if ((cmd.reportStamps >> 4) == queryStamp)
                cmd.reportStamps = static_cast<uint8_t>((stale << 4) | (cmd.reportStamps & 0x0F));
            if ((cmd.reportStamps & 0x0F) == queryStamp)
                cmd.reportStamps = static_cast<uint8_t>((cmd.reportStamps & 0xF0) | stale);
        }
    }
    return queryStamp;
}

// Returns the earliest event from t0 to t1, both included, that is neither applied nor already
// reported under this stamp. It changes nothing but the stamp, so the real replay still finds the
// event due. The caller receives a copy of the command.
bool MotionModel::FindNextEvent(uint8_t stamp, double t0, double t1, MotionCommand& command, bool& isStart)
{
    stamp &= 0x0F;
    MotionCommand* best = nullptr;
    double bestTime = 0;
    bool bestIsStart = false;
    for (int c = MotionChannel::SetVel; c <= MotionChannel::SetAcc2; ++c) {
        for (MotionCommand& cmd : commands[c]) {
            if (cmd.done)
                continue;
            if (!cmd.startApplied && (cmd.reportStamps >> 4) != stamp && cmd.start >= t0 && cmd.start <= t1 &&
                (!best || cmd.start < bestTime)) {
                best = &cmd;
                bestTime = cmd.start;
                bestIsStart = true;
            }
            if (!cmd.endApplied && cmd.end != -1.0 && (cmd.reportStamps & 0x0F) != stamp && cmd.end >= t0 &&
                cmd.end <= t1 && (!best || cmd.end < bestTime)) {
                best = &cmd;
                bestTime = cmd.end;
                bestIsStart = false;
            }
        }
    }
    if (!best)
        return false;
    // Only the half that was reported is stamped, so the other end of the same command can still
    // be found in this series.
    if (bestIsStart)
        best->reportStamps = static_cast<uint8_t>((stamp << 4) | (best->reportStamps & 0x0F));
    else
        best->reportStamps = static_cast<uint8_t>((best->reportStamps & 0xF0) | stamp);
    command = *best;
    isStart = bestIsStart;
    return true;
}

namespace {

// Clears rounding remainders so that braking to rest gives exactly 0: 0.3 - 0.1 * 3 leaves about
// -5.6e-17 in doubles, which would otherwise pass for a slow reverse motion.
double Small(double v) { return (v > -1e-10 && v < 1e-10) ? 0.0 : v; }

void CarrySpeed(double dt, double jerk, double& acc, double& speed)
{
    if (dt == 0)
        return;
    // The speed must be updated before acc, because it needs the acceleration from the start of
    // the interval. With dt = 2, jerk 3, acc 1 and speed 4, the speed becomes 4 + 2 + 6 = 12 and
    // acc becomes 7.
    speed = Small(speed + acc * dt + jerk * dt * dt / 2);
    acc = Small(acc + jerk * dt);
}

} // namespace

void MotionModel::TakeSpeedEvent(const MotionCommand& command, bool isStart, double& jerk, double& acc, double& speed)
{
    const double v = isStart ? command.value : 0.0;
    if (command.channel == MotionChannel::SetVel)
        speed = v;
    else if (command.channel == MotionChannel::SetAcc)
        acc = v;
    else
        jerk = v;
}

// Looks ahead at the speed without applying commands: it works on the caller's values and marks
// events by stamp alone. A new series needs NextQueryStamp first, or events reported earlier would
// be missed. From speed 10 at time 0, with an acceleration of 2 starting at 3, the speed at 5 is
// 10 + 2 * 2 = 14.
void MotionModel::ProjectSpeed(double t, double& time, double& jerk, double& acc, double& speed)
{
    MotionCommand cmd;
    bool isStart = false;
    while (FindNextEvent(queryStamp, time, t, cmd, isStart)) {
        const double e = isStart ? cmd.start : cmd.end;
        // The stretch up to the event runs under the old values, so it is carried before the event
        // changes them. Since an event is reported once per stamp, the loop ends even when several
        // share one time.
        CarrySpeed(e - time, jerk, acc, speed);
        TakeSpeedEvent(cmd, isStart, jerk, acc, speed);
        time = e;
    }
    if (t > time)
        CarrySpeed(t - time, jerk, acc, speed);
}
