// The replay world: objects by recorded id over the replay player.
#include "Velmora/debrief/ReplayWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Velmora/graphics/GxLayer3Base.h"

namespace {

// Keeps a set of map objects in step with a replay player and answers what the map asks of them.
// Each object holds its id and drawing state and looks its record up in the player at every
// question, so answers follow the player's clock. The set changes in Open and Sync; Command and
// Advance sync by themselves, but code that moves the player directly must call Sync afterwards,
// or new objects are absent and dropped ones linger.
constexpr uint32_t kLeaderColours[7] = {0x03AEF8, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x80C0C0, 0x4E4E4E};

// What an object the player has let go of reads as: removed, with nothing to draw.
const replay::Object& GoneObject()
{
    // Built once, on the first call, and kept until the program ends, so Look and Fix can return
    // references into it.
    static const replay::Object gone = [] {
        replay::Object o;
        o.look.objectKind = ReplayObject::kRemovedKind;
        o.look.column = o.look.row = -1;
        o.removed = true;
        return o;
    }();
    return gone;
}

} // namespace

// Searched afresh at each call, because the player may have dropped the object since the last
// Sync; null then.
const replay::Object* ReplayObject::Source() const
{
    const auto& objects = m_world.Player().Objects();
    const auto it = objects.find(m_id);
    return it == objects.end() ? nullptr : &it->second;
}

int32_t ReplayObject::Kind() const { return Look().objectKind; }

const replay::Look& ReplayObject::Look() const
{
    const replay::Object* o = Source();
    return (o ? *o : GoneObject()).look;
}

bool ReplayObject::Carried() const
{
    const replay::Object* o = Source();
    return o && o->carried;
}

bool ReplayObject::PlayerName() const
{
    const replay::Object* o = Source();
    return o && o->playerName;
}

bool ReplayObject::SampleMode() const
{
    const replay::Object* o = Source();
    return o && o->contact && o->fix.fromSample;
}

bool ReplayObject::IsVisible(const GxRect& r, bool truth)
{
    // The order of the cases matters: removal beats everything, and a contact in sample mode skips
    // the rectangle test. For the others the edges count as inside: in a rectangle from 0 to 100,
    // screenX 100 passes and 101 fails.
    const replay::Look& look = Look();
    if (look.objectKind == kRemovedKind)
        visible = false;
    else if (SampleMode())
        visible = !truth;
    else
        visible = (ReplayWorld::KindMatches(look.objectKind, truth ? 3 : 2) || ReplayWorld::KindMatches(look.objectKind, 4)) &&
                  look.column >= 0 && look.row >= 0 && screenX >= r.left && screenX <= r.right && screenY >= r.top &&
                  screenY <= r.bottom && !Carried();
    return visible;
}

double ReplayEntity::GetX() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).x : 0;
}

double ReplayEntity::GetY() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).y : 0;
}

double ReplayEntity::GetSpeed() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).knots : 0;
}

double ReplayEntity::GetCourse() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).course : 0;
}

int32_t ReplayEntity::HostId() const
{
    const replay::Object* o = Source();
    return o ? o->host : -1;
}

double ReplayContact::GetX() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).x : 0;
}

double ReplayContact::GetY() const
{
    const replay::Object* o = Source();
    return o ? m_world.Player().Place(*o).y : 0;
}

double ReplayContact::GetSpeed() const { return Fix().speed; }
double ReplayContact::GetCourse() const { return Fix().course; }

const replay::Fix& ReplayContact::Fix() const
{
    const replay::Object* o = Source();
    return (o ? *o : GoneObject()).fix;
}

bool ReplayWorld::Open(std::vector<uint8_t> bytes, std::string* why)
{
    // Cleared first, so a failed open leaves the world empty instead of holding objects of the
    // earlier replay.
    m_objects.clear();
    if (!m_player.Open(std::move(bytes), why))
        return false;
    Sync();
    return true;
}

// Objects that stay are left untouched, so their screen position and flags outlast the call.
// Dropped ones are destroyed, so a pointer from Find must not be kept across it.
void ReplayWorld::Sync()
{
    const auto& source = m_player.Objects();
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        const auto s = source.find(it->first);
        // An id taken over by an object of the other sort is made again below.
        const bool same = s != source.end() && s->second.contact == (dynamic_cast<ReplayContact*>(it->second.get()) != nullptr);
        it = same ? std::next(it) : m_objects.erase(it);
    }
    for (const auto& [id, o] : source) {
        if (m_objects.count(id))
            continue;
        if (o.contact)
            m_objects.emplace(id, std::make_unique<ReplayContact>(*this, id));
        else
            m_objects.emplace(id, std::make_unique<ReplayEntity>(*this, id));
    }
}

void ReplayWorld::Command(replay::Player::Command command)
{
    m_player.Do(command);
    Sync();
}

void ReplayWorld::Advance(double seconds)
{
    m_player.Advance(seconds);
    Sync();
}

ReplayObject* ReplayWorld::Find(int32_t id)
{
    const auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.get();
}

void ReplayWorld::ForEach(const std::function<void(ReplayObject&)>& visit)
{
    for (auto& [id, o] : m_objects)
        visit(*o);
}

bool ReplayWorld::KindMatches(int32_t kind, int32_t filter)
{
    if (kind == filter)
        return true;
    // Negative kinds and those from 4 up pass by equality alone. Kind 2 with filter 3 gets to the
    // last line and fails, since that accepts just filters 0 and 1 for it.
    if (kind < 0 || kind > 3)
        return false;
    return kind <= 1 ? (filter == 2 || filter == 3) : (filter == 0 || filter == 1);
}

bool ReplayWorld::Extent(double& x0, double& y0, double& x1, double& y1) const
{
    // Walks the recorded bytes, not the player's objects, so the box covers the whole recording
    // wherever the clock stands.
    const std::vector<uint8_t>& bytes = m_player.Bytes();
    bool any = false;
    const auto take = [&](double x, double y) {
        // Positions are checked finite by the reader; a far one still must not swallow the view.
        if (std::fabs(x) > 1e8 || std::fabs(y) > 1e8)
            return;
        x0 = any ? std::min(x0, x) : x;
        y0 = any ? std::min(y0, y) : y;
        x1 = any ? std::max(x1, x) : x;
        y1 = any ? std::max(y1, y) : y;
        any = true;
    };
    // Entities only: a contact made before its first sample records no place (zeros). A carried
    // entity's states are offsets from its host, not places.
    std::map<int32_t, bool> carried;
    // Stops at the end or at the first record that cannot be read; places taken before it still
    // count.
    for (size_t offset = replay::kHeaderSize;;) {
        replay::Record r;
        if (replay::ReadRecord(bytes.data(), bytes.size(), offset, r, nullptr) != replay::ReadResult::kRecord)
            break;
        // Carrying can change along the file, so it is tracked in record order: an entity's states
        // count until it boards a host and again once it has left.
        if (r.kind == replay::kEntityCreated || r.kind == replay::kCarried)
            carried[r.id] = r.carried;
        else if (r.kind == replay::kEntityState && !carried[r.id])
            take(r.x, r.y);
        offset += replay::PayloadSize(r.kind) + 8;
    }
    return any;
}

uint32_t ReplayLeaderColour(int32_t index) { return index >= 0 && index < 7 ? kLeaderColours[index] : kLeaderColours[6]; }

std::string ReplayClockText(double t)
{
    if (!std::isfinite(t))
        t = 0;
    // Reduced before the cast, since a huge time would not fit an int32_t. 90061.7 leaves 3661.7
    // and reads 01:01:01; -1 becomes 86399 and reads 23:59:59.
    t = std::fmod(t, 86400.0);
    if (t < 0)
        t += 86400.0;
    const auto whole = static_cast<int32_t>(std::trunc(t));
    const int32_t hours = whole / 3600;
    t -= hours * 3600;
    const int32_t minutes = static_cast<int32_t>(std::trunc(t)) / 60;
    const auto seconds = static_cast<int32_t>(std::trunc(t - minutes * 60));
    char text[32];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d ", hours, minutes, seconds);
    return text;
}
