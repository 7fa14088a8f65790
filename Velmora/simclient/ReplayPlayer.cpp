/*
 * Rebuilds the map by walking one offset forward through the file's bytes: PlayUntil reads and
 * checks each record, Apply changes the objects, and Place works out a position at m_clock when
 * asked. Going back means Reset and playing again from the first record. m_offset, m_objects and
 * m_clock describe one moment together, so a caller of Reset must play the first time stamp and
 * set the clock afterwards. Do switches playing on and off, and Advance turns screen seconds into
 * clock seconds. When the records run out or a bad one is met, PlayUntil stops the playing.
 */
#include "Velmora/simclient/ReplayPlayer.h"

#include <algorithm>
#include <cmath>

#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"

namespace replay {
namespace {
// A fast burst runs this long at this compression.
constexpr double kBurstSeconds = 0.5;
// Half a second of screen time at 25 moves the clock 12.5 s, whatever m_rate is.
constexpr int32_t kBurstRate = 25;
constexpr int32_t kRemovedKind = 5;
} // namespace

// Defined here because the header only declares MotionModel, and the unique_ptr needs the full
// type to destroy it.
Object::Object() = default;
Object::~Object() = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;

Player::Player() = default;
Player::~Player() = default;

bool Player::Open(std::vector<uint8_t> bytes, std::string* why)
{
    Header header;
    // Checked before anything is changed, so a refused file leaves the replay already open as it
    // was.
    if (!ReadHeader(bytes.data(), bytes.size(), header)) {
        if (why)
            *why = "not a replay file";
        return false;
    }
    m_bytes = std::move(bytes);
    m_rate = 1;
    m_playing = false;
    m_burstLeft = 0;
    m_errorOffset = 0;
    m_error.clear();
    Reset();
    const double first = PlayUntil(0);
    m_start = first < 0 ? 0 : first;
    m_clock = m_start;
    return true;
}

void Player::Reset()
{
    m_objects.clear();
    m_offset = kHeaderSize;
}

double Player::PlayUntil(double t)
{
    double applied = -1;
    // Once a bad record is known its offset is the file's end, also after a rewind. 0 can mean
    // "none" because records start behind the header.
    const size_t end = m_errorOffset ? m_errorOffset : m_bytes.size();
    while (m_offset < end) {
        Record r;
        std::string why;
        const ReadResult got = ReadRecord(m_bytes.data(), end, m_offset, r, &why);
        if (got != ReadResult::kRecord) {
            // The file ends here for the player; the reason stays for whoever asks.
            if (got == ReadResult::kError && !m_errorOffset) {
                m_errorOffset = m_offset;
                m_error = why;
            }
            break;
        }
        // A positive t never applies a record past it: an object must not show before its time.
        const bool take = applied < 0 ? (t <= 0 || r.time <= t) : (r.time == applied || (t > 0 && r.time <= t));
        // m_offset still points at this record, so the next call begins with it. With records at
        // 50 and 150, t = 100 applies the first and returns 100; t = 0 would return 50.
        if (!take)
            return t > 0 ? t : applied;
        Apply(r);
        // The 8 is the kind before and after the payload: a motion order is 48 + 8 = 56.
        m_offset += PayloadSize(r.kind) + 8;
        if (applied < 0 || t <= 0)
            applied = r.time;
        else
            applied = std::max(applied, r.time);
    }
    m_playing = false;
    m_burstLeft = 0;
    return applied < 0 && t > 0 ? -1 : applied;
}

void Player::Apply(const Record& r)
{
    if (r.kind == kEntityCreated || r.kind == kContactCreated) {
        Object o;
        o.id = r.id;
        o.contact = r.kind == kContactCreated;
        o.look = r.look;
        o.carried = r.carried;
        o.host = r.host;
        o.playerName = r.playerName;
        o.fix = r.fix;
        if (!o.contact) {
            o.motion = std::make_unique<MotionModel>(3, r.stateTime, nullptr);
            if (r.setUp) {
                // A mass below 1 is in negative hundredths: -250 gives 2.5, while 300 stays 300.
                o.motion->SetMass(r.stateTime, r.mass < 1 ? -static_cast<double>(r.mass) / 100.0 : r.mass);
                o.motion->SetShapeFactors(r.stateTime, r.shape, std::min(3 * r.shape, 0.8));
            }
            o.motion->SetMode(r.motionMode);
            o.motion->referenceTime = r.stateTime;
        }
        // A second creation under a held id is not an object of the map: the first one stays.
        m_objects.try_emplace(r.id, std::move(o));
        return;
    }
    const auto it = m_objects.find(r.id);
    if (it == m_objects.end())
        return;
    Object& o = it->second;
    switch (r.kind) {
    case kMotionOrder:
        if (o.motion && !o.removed)
            o.motion->ScheduleCommand(r.orderTime, r.duration, r.channel, r.value, false);
        break;
    case kMotionValue:
        if (o.motion && !o.removed)
            o.motion->SetVel(r.stateTime, r.value);
        break;
    case kEntityState:
        if (o.motion && !o.removed) {
            MotionInit init;
            init.x = r.x;
            init.y = r.y;
            init.z = r.z;
            init.heading = r.heading;
            init.pitch = r.pitch;
            init.roll = r.roll;
            o.motion->Init(r.stateTime, init);
            // Copied field by field because a state record carries no name; taking the whole look
            // would blank it.
            o.look.objectKind = r.look.objectKind;
            o.look.column = r.look.column;
            o.look.row = r.look.row;
            o.look.colour = r.look.colour;
            o.look.label = r.look.label;
        }
        break;
    case kContactSolution:
        if (o.contact && !o.removed)
            o.fix = r.fix;
        break;
    case kSymbolChange:
        if (!o.removed)
            o.look = r.look;
        break;
    case kCarried: o.carried = r.carried; break;
    case kRemoved:
        // A second removal would overwrite previousKind with the removed kind. The object stays in
        // the map, so its id remains taken.
        if (!o.removed) {
            o.previousKind = o.look.objectKind;
            o.look.objectKind = kRemovedKind;
            o.removed = true;
        }
        break;
    default: break;
    }
}

void Player::RewindTo(double t)
{
    Reset();
    // The first time stamp is applied even for a t before the start, and the clock is held at
    // m_start to match.
    PlayUntil(0);
    if (t > m_start)
        PlayUntil(t);
    m_clock = std::max(t, m_start);
}

void Player::GoTo(double t)
{
    if (t < m_clock) {
        RewindTo(t);
        return;
    }
    PlayUntil(t);
    m_clock = t;
}

void Player::SeekBack(double seconds)
{
    if (seconds == -1 || m_clock - seconds <= m_start) {
        Reset();
        PlayUntil(0);
        m_clock = m_start;
        return;
    }
    RewindTo(m_clock - seconds);
}

void Player::Do(Command command)
{
    const bool was = m_playing;
    switch (command) {
    case kStop:
        m_playing = false;
        m_burstLeft = 0;
        break;
    case kPlay:
        if (!AtEnd())
            m_playing = true;
        break;
    case kBurst:
        if (AtEnd())
            break;
        // A burst begun during another must not store the playing state that the first one set
        // itself.
        if (m_burstLeft <= 0)
            m_playingBeforeBurst = m_playing;
        m_playing = true;
        m_burstLeft = kBurstSeconds;
        break;
    case kBack:
    case kRestart:
        m_playing = false;
        m_burstLeft = 0;
        SeekBack(command == kBack ? 2 : -1);
        m_playing = was && !AtEnd();
        break;
    case kStep: {
        m_playing = false;
        m_burstLeft = 0;
        const double t = PlayUntil(-1);
        // Returns -1 when no record is left, and the clock then stays where it is.
        if (t >= 0)
            m_clock = std::max(m_clock, t);
        break;
    }
    case kFaster: m_rate = std::min(m_rate + 1, 5); break;
    case kSlower: m_rate = std::max(m_rate - 1, 1); break;
    }
}

bool Player::AtEnd() const { return m_offset >= (m_errorOffset ? m_errorOffset : m_bytes.size()); }

void Player::Advance(double seconds)
{
    if (!m_playing || !(seconds > 0))
        return;
    double run = seconds * m_rate;
    if (m_burstLeft > 0) {
        const double inBurst = std::min(seconds, m_burstLeft);
        run = inBurst * kBurstRate + (seconds - inBurst) * m_rate;
        m_burstLeft -= inBurst;
        // Playing was off before the burst, so the rest of the frame is dropped. With 0.5 left and
        // a frame of 0.7 the clock moves 12.5; had it been playing at rate 1, it would move 12.5 +
        // 0.2 = 12.7.
        if (m_burstLeft <= 0 && !m_playingBeforeBurst) {
            m_clock += inBurst * kBurstRate;
            PlayUntil(m_clock);
            m_playing = false;
            return;
        }
    }
    m_clock += run;
    PlayUntil(m_clock);
}

Placement Player::Place(const Object& o) const
{
    Placement p;
    if (o.motion) {
        MotionState s;
        o.motion->GetState(m_clock, s);
        // A carried entity's motion is relative to its host's.
        const auto host = o.carried ? m_objects.find(o.host) : m_objects.end();
        // Without a host that has a motion of its own, the entity's own coordinates are used
        // unchanged.
        if (host != m_objects.end() && host->second.motion && &host->second != &o) {
            MotionState h;
            host->second.motion->GetState(m_clock, h);
            host->second.motion->RotateVector(s.x, s.y, s.z, h.heading * kNavDegToRad, h.pitch * kNavDegToRad, h.roll * kNavDegToRad, false);
            s.x += h.x;
            s.y += h.y;
            s.heading = std::fmod(s.heading + h.heading, 360.0);
        }
        p.x = s.x;
        p.y = s.y;
        p.course = s.heading;
        p.knots = s.speed / kKnotsToMetresPerSecond;
        return p;
    }
    p.course = o.fix.course;
    p.knots = o.fix.speed;
    p.sample = o.fix.fromSample;
    if (o.fix.fromSample) {
        p.x = o.fix.x;
        p.y = o.fix.y;
        return p;
    }
    // Course runs clockwise from +y, hence sine for x and cosine for y: 10 knots on course 90 for
    // 100 s is about 514 m along +x. A clock before solutionTime gives a negative run and a place
    // behind the fix.
    const double run = o.fix.speed * kKnotsToMetresPerSecond * (m_clock - o.fix.solutionTime);
    p.x = o.fix.x + std::sin(o.fix.course * kNavDegToRad) * run;
    p.y = o.fix.y + std::cos(o.fix.course * kNavDegToRad) * run;
    return p;
}

} // namespace replay
