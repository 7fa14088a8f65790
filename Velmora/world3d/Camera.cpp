// Camera modes, shots and the script file.
#include "Velmora/world3d/Camera.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/WorldModules.h"
#include "platform/DebugSink.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// The camera turns objects' positions and angles, queued shots and user offsets into one world
// position and orientation per step. Update ages the shot queue first, then lets the current mode
// place the camera, and finally splits the position into a local origin and a remainder, so
// ApplyView belongs after it. The modes share the position, velocity and offset fields, which is
// why the mode and target setters save, load or clear the offsets when control changes hands.
// Script shots are parsed once into templates, and playing an event copies one of them into the
// priority-ordered queue, whose front is the shot shown.
constexpr double kRadians = 0.01745329238474369;

double Sin(double degrees) { return std::sin(degrees * kRadians); }
double Cos(double degrees) { return std::cos(degrees * kRadians); }

// Whitespace-separated numbers of a script; every read reports whether it found a usable value.
struct Tokens {
    const char* p;
    const char* end;
    bool Next(std::string& out)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
            ++p;
        const char* start = p;
        while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
            ++p;
        out.assign(start, p);
        return !out.empty();
    }
    // Accepts a token only if all of it is a decimal number within int32 range, so "12x" and
    // "3000000000" both fail. On failure v keeps its old value.
    bool Int(int32_t& v)
    {
        std::string t;
        if (!Next(t))
            return false;
        char* stop = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a stale value would
        // reject a good number.
        errno = 0;
        const long long n = std::strtoll(t.c_str(), &stop, 10);
        if (*stop || errno || n < INT32_MIN || n > INT32_MAX)
            return false;
        v = static_cast<int32_t>(n);
        return true;
    }
    bool Real(double& v)
    {
        std::string t;
        if (!Next(t))
            return false;
        char* stop = nullptr;
        v = std::strtod(t.c_str(), &stop);
        // The finite test also turns away "nan", "inf" and overflowing input such as "1e999",
        // which strtod itself accepts. Unlike Int, v may already have been overwritten when this
        // returns false.
        return !*stop && std::isfinite(v);
    }
};

constexpr double kMaxKeyOffset = 5000, kMaxKeyAngle = 720, kMaxDistanceFactor = 100;

// Drops the shots parsed so far, so a failure in the last shot leaves no partial list, and returns
// false so callers can return its result directly. A negative index marks an error before the
// first shot; otherwise the index in the message counts from 0.
bool Reject(std::string& error, std::vector<CameraShot>& shots, int32_t shot, const char* reason)
{
    error = shot < 0 ? std::string(reason) : "shot " + std::to_string(shot) + ": " + reason;
    shots.clear();
    return false;
}

} // namespace

double BearingDegrees(double a, double b)
{
    // Covers signed zeros too, for which atan2 could give 180 degrees instead of 0.
    if (a == 0 && b == 0)
        return 0;
    // The angle is measured from the b axis towards the a axis: (1, 0) gives 90, and (-1, 0) gives
    // -90, which becomes 270.
    double d = std::atan2(a, b) / kRadians;
    if (d < 0)
        d += 360;
    return d;
}

// Reads the shot count, then for each shot its event type, priority, duration, key count, seven
// numbers per key and four flags. Line breaks carry no meaning, so one missing number shifts all
// later ones; the range checks catch many such shifts.
bool ParseCameraScript(const char* text, size_t size, std::vector<CameraShot>& shots, std::string& error)
{
    shots.clear();
    Tokens in{text, text + size};
    int32_t count = 0;
    if (!in.Int(count))
        return Reject(error, shots, -1, "the shot count is missing or not a number");
    if (count < 0 || count > Camera::kMaxShots)
        return Reject(error, shots, -1, "the shot count is outside 0..256");
    for (int32_t i = 0; i < count; ++i) {
        CameraShot s;
        int32_t keys = 0;
        if (!in.Int(s.eventType) || !in.Int(s.priority))
            return Reject(error, shots, i, "event type or priority missing or not a number");
        if (!in.Real(s.duration))
            return Reject(error, shots, i, "duration missing or not a finite number");
        // PlayShot divides by the absolute duration, so 0 cannot be allowed. Negative values are
        // valid and mark an open-ended shot.
        if (s.duration == 0)
            return Reject(error, shots, i, "duration 0");
        if (!in.Int(keys))
            return Reject(error, shots, i, "key count missing or not a number");
        // Checked before the resize so a damaged count cannot demand a huge allocation. At least
        // one key is needed because PlayShot reads the first key and takes an index modulo the
        // count.
        if (keys < 1 || keys > Camera::kMaxKeys)
            return Reject(error, shots, i, "key count outside 1..64");
        s.keys.resize(static_cast<size_t>(keys));
        for (CameraKey& k : s.keys) {
            double* values[7] = {&k.offset[0], &k.offset[1], &k.offset[2], &k.heading, &k.pitch, &k.roll, &k.distanceFactor};
            for (double* v : values)
                if (!in.Real(*v))
                    return Reject(error, shots, i, "a key value is missing or not a finite number");
            // A shot films its objects: a camera kilometres away, or turned by thousands of
            // degrees, is a damaged file and would throw the camera out of the world.
            for (double v : k.offset)
                if (std::fabs(v) > kMaxKeyOffset)
                    return Reject(error, shots, i, "a key offset is outside -5000..5000 m");
            for (double v : {k.heading, k.pitch, k.roll})
                if (std::fabs(v) > kMaxKeyAngle)
                    return Reject(error, shots, i, "a key angle is outside -720..720 degrees");
            if (std::fabs(k.distanceFactor) > kMaxDistanceFactor)
                return Reject(error, shots, i, "a key distance factor is outside -100..100");
        }
        int32_t flags[4] = {};
        for (int32_t& f : flags)
            if (!in.Int(f))
                return Reject(error, shots, i, "a flag is missing or not a number");
        s.interpolate = flags[0] != 0, s.secondFlag = flags[1] != 0, s.swapObjects = flags[2] != 0, s.aimFirst = flags[3] != 0;
        // Interpolation runs between pairs of keys.
        if (s.interpolate && keys < 2)
            return Reject(error, shots, i, "an interpolated shot needs two keys");
        shots.push_back(std::move(s));
    }
    return true;
}

Camera::Camera(GxRenderer* renderer, SeaFloorModule* seaFloor, const char* dataFolder)
    : m_renderer(renderer), m_seaFloor(seaFloor), m_folder(dataFolder && *dataFolder ? dataFolder : ".")
{
    LoadScripts();
}

// Also empties the queue, so a reload ends running shots. The loaded mark is set even if the file
// is absent or refused; the list is then empty and events simply find no match.
void Camera::LoadScripts()
{
    shots.clear();
    active.clear();
    std::vector<uint8_t> bytes;
    const std::optional<std::string> path = platform::ResolvePath(platform::JoinPath(m_folder, "camscript.dat"));
    if (path && platform::ReadWholeFile(*path, bytes, size_t(1) << 20)) {
        std::string error;
        if (!ParseCameraScript(reinterpret_cast<const char*>(bytes.data()), bytes.size(), shots, error))
            platform::DebugPrintf("camscript.dat refused: %s\n", error.c_str());
    }
    scriptsLoaded = true;
}

// Picks at random among the templates for this event type and queues a copy, so the template stays
// unchanged and the same shot can be queued several times with different objects.
void Camera::PlayEventScript(SceneObject* first, SceneObject* second, int32_t eventType)
{
    if (!scriptsLoaded)
        return;
    std::vector<const CameraShot*> matching;
    for (const CameraShot& s : shots)
        if (s.eventType == eventType)
            matching.push_back(&s);
    if (matching.empty())
        return;
    CameraShot shot = *matching[static_cast<size_t>(m_random.Next()) % matching.size()];
    shot.elapsed = 0;
    shot.first = shot.swapObjects ? second : first;
    shot.second = shot.swapObjects ? first : second;
    AddShot(shot);
}

// Keeps the queue in descending priority. Among equals, the new shot goes before the first one
// with at least as much time left as its own length: a shot of length 3 precedes one with 4 left
// but follows one with 2 left. An open-ended shot has a negative remainder, so an equal-priority
// newcomer goes behind it.
void Camera::AddShot(const CameraShot& shot)
{
    auto it = active.begin();
    for (; it != active.end(); ++it)
        if (it->priority < shot.priority || (it->priority == shot.priority && it->duration - it->elapsed >= std::fabs(shot.duration)))
            break;
    active.insert(it, shot);
}

// Ages every queued shot, not just the front one, so a waiting shot can expire without being
// shown.
void Camera::AdvanceShots(double dt)
{
    std::vector<CameraShot> queued;
    for (auto it = active.begin(); it != active.end();) {
        CameraShot& s = *it;
        s.elapsed += dt;
        if ((s.duration > 0 && s.elapsed >= s.duration) || (!s.first && !s.second)) {
            it = active.erase(it);
            continue;
        }
        // An open-ended shot that lost its second object, or one that has run past 240, gets a
        // short ending: length 1 from now, one priority lower. In mode 1 its first object also
        // becomes the target, so PlayShot can chase it once the queue is empty.
        if ((s.duration < 0 && !s.second) || s.elapsed > 240) {
            s.elapsed = 0;
            s.duration = 1.0;
            --s.priority;
            if (mode == 1)
                followed = s.first;
            // Reinsertion waits until the loop is done; otherwise the shot could land further down
            // the list and be aged twice in one step.
            queued.push_back(s);
            it = active.erase(it);
            continue;
        }
        ++it;
    }
    for (const CameraShot& s : queued)
        AddShot(s);
}

double Camera::NearPlane() const { return m_renderer ? m_renderer->nearPlane : 5.0; }

// Keeps z at least 10 above the floor, using -500 when there is no floor module or the height
// query fails. It then pushes heights within 6 of the surface out of that band: 3 becomes 6, while
// -2 and exactly 0 become -6.
void Camera::ClampToWater()
{
    double floor = -500;
    if (m_seaFloor && !m_seaFloor->FloorHeight(x, y, &floor))
        floor = -500;
    z = std::max(z, floor + 10);
    if (std::fabs(z) < 6)
        z = z > 0 ? 6 : -6;
}

void Camera::PlayShot()
{
    // With nothing to play, the camera chases its target, or stays where it is if there is none.
    // The offsets are cleared first because Free would apply them as turns even with a time step
    // of 0.
    if (active.empty()) {
        forwardStep = 0;
        if (followed) {
            resetFlag = 1;
            Chase(0);
        } else {
            yawOffset = pitchOffset = rollOffset = 0;
            Free(0);
        }
        return;
    }
    const CameraShot& s = active.front();
    const size_t count = s.keys.size();
    const double length = std::fabs(s.duration);
    CameraKey key = s.keys[0];
    if (!s.interpolate || count < 2) {
        // Each key holds for an equal share of the duration: with 3 keys over 6, time 4.5 gives
        // 2.25 and selects key 2. An open-ended shot runs past its length, and the modulo starts
        // the keys again, so time 7 gives 3.5 and key 0.
        const double f = s.elapsed / length * static_cast<double>(count);
        key = s.keys[static_cast<size_t>(std::max(0.0, std::trunc(f))) % count];
    } else {
        // There is one segment fewer than keys: with 3 keys over 6, time 4.5 gives 1.5, halfway
        // between keys 1 and 2. The modulo keeps i + 1 within the list when an open-ended shot
        // repeats. Angles are blended as plain numbers, so 350 to 10 passes through 180.
        const double f = std::max(0.0, s.elapsed / length * static_cast<double>(count - 1));
        const size_t i = static_cast<size_t>(std::trunc(f)) % (count - 1);
        const double t = std::fmod(f, 1.0);
        const CameraKey& a = s.keys[i];
        const CameraKey& b = s.keys[i + 1];
        auto mix = [t](double u, double v) { return (1 - t) * u + t * v; };
        for (int c = 0; c < 3; ++c)
            key.offset[c] = mix(a.offset[c], b.offset[c]);
        key.heading = mix(a.heading, b.heading), key.pitch = mix(a.pitch, b.pitch), key.roll = mix(a.roll, b.roll);
        key.distanceFactor = mix(a.distanceFactor, b.distanceFactor);
    }
    SceneObject* a = s.first;
    SceneObject* b = s.second;
    // Moves the camera backwards along its current line of sight, so heading and pitch must be set
    // before the call. At heading 0 and pitch 0, a distance of 10 lowers y by 10.
    auto back = [this](double d) {
        x -= d * Sin(heading) * std::fabs(Cos(pitch));
        y -= d * Cos(heading) * std::fabs(Cos(pitch));
        z -= d * Sin(pitch);
        ClampToWater();
    };
    if (a) {
        x = a->X() + key.offset[0], y = a->Y() + key.offset[1], z = a->Z() + key.offset[2];
        // A key angle above 0 is relative to the object; 0 or below is absolute (negated).
        heading = key.heading > 0 ? key.heading + a->Heading() : -key.heading;
        pitch = key.pitch > 0 ? key.pitch + a->Pitch() : -key.pitch;
        roll = key.roll > 0 ? key.roll - a->Roll() : -key.roll;
        // Without aimFirst the camera retreats along the key's angles and turns to the second
        // object afterwards. With it, the retreat waits until the aim is known and follows that
        // line.
        if (!s.aimFirst)
            back(NearPlane() + key.distanceFactor * (b ? std::max(a->size, b->size) : a->size));
    }
    // Without a first object the camera keeps its position and only turns here. Level targets give
    // pitch 0, a target straight above gives 90, and one 10 away and 10 below gives 90 - 135 =
    // -45.
    if (b) {
        heading = BearingDegrees(b->X() - x, b->Y() - y);
        pitch = 90 - BearingDegrees(std::hypot(b->X() - x, b->Y() - y), b->Z() - z);
        if (s.aimFirst)
            heading += key.heading, pitch += key.pitch;
    }
    if (s.aimFirst && a)
        back(NearPlane() + key.distanceFactor * a->size);
}

// Places the camera behind the target, with pitch and roll taken from the offsets alone. The
// distance includes the target's size and the near plane, so larger objects are viewed from
// further away.
void Camera::Chase(double dt)
{
    if (!followed)
        return;
    const double before[3] = {x, y, z};
    const SceneObject& o = *followed;
    x = o.X() + translation[0], y = o.Y() + translation[1], z = o.Z() + translation[2];
    heading = o.Heading() + yawOffset;
    pitch = pitchOffset;
    roll = rollOffset;
    const double d = NearPlane() + distanceOffset + o.size;
    x -= d * Sin(heading) * std::fabs(Cos(pitch));
    y -= d * Cos(heading) * std::fabs(Cos(pitch));
    z -= d * Sin(pitch);
    ClampToWater();
    // A zero step cannot be divided by, and after a switch of target or mode the jump in position
    // would look like enormous speed. Otherwise the measured velocity is what Free continues with
    // as inertia.
    if (dt == 0 || resetFlag) {
        velocity[0] = velocity[1] = velocity[2] = 0;
        resetFlag = 0;
    } else {
        velocity[0] = (x - before[0]) / dt, velocity[1] = (y - before[1]) / dt, velocity[2] = (z - before[2]) / dt;
    }
}

// Treats the offsets as one-time steps and clears them at the end, whereas Chase keeps them as a
// lasting view. With damping 0.8, a step of 0.1 removes 8 percent of the velocity.
void Camera::Free(double dt)
{
    x += dt * velocity[0], y += dt * velocity[1], z += dt * velocity[2];
    for (double& v : velocity)
        v -= dt * damping * v;
    // Yaw is subtracted here but added in Chase. AddYaw(-10) from 0 stores 350, so a heading of 5
    // becomes -345 and wraps to 15, a turn of +10.
    heading -= yawOffset;
    if (heading < 0)
        heading += 360;
    pitch += pitchOffset;
    roll += rollOffset;
    x += forwardStep * Sin(heading) * std::fabs(Cos(pitch));
    y += forwardStep * Cos(heading) * std::fabs(Cos(pitch));
    z += forwardStep * Sin(pitch);
    ClampToWater();
    forwardStep = yawOffset = pitchOffset = rollOffset = 0;
}

// Turns the mount point with the object: the second component points along its heading, the first
// to its right, the third straight up. With heading 90, a second component of 10 adds 10 to x; at
// pitch 30 it adds about 8.66 to x and 5 to z.
void Camera::Mounted()
{
    if (!followed)
        return;
    const SceneObject& o = *followed;
    x = o.X(), y = o.Y(), z = o.Z();
    const double h = -o.Heading(), p = o.Pitch();
    x += std::fabs(Cos(p)) * (Cos(h) * mount[0] - Sin(h) * mount[1]);
    y += std::fabs(Cos(p)) * (Cos(h) * mount[1] + Sin(h) * mount[0]);
    z += Sin(p) * mount[1] + mount[2];
    heading = o.Heading() + mountAngles[0];
    pitch = o.Pitch() + mountAngles[1];
    roll = o.Roll() + mountAngles[2];
    velocity[0] = velocity[1] = velocity[2] = 0;
}

void Camera::Update(double dt)
{
    AdvanceShots(dt);
    switch (mode) {
    case 0:
        Chase(dt);
        break;
    case 1:
        PlayShot();
        // Scripted cuts are not motion, so a later switch to free flight starts at rest.
        velocity[0] = velocity[1] = velocity[2] = 0;
        break;
    case 2:
        Free(dt);
        break;
    case 7:
    case 8:
        Mounted();
        break;
    default:
        break;
    }
    // The origin snaps to a 2000 grid, rounding towards zero: x = 45000 gives origin 44000 and
    // remainder 1000. The remainder stays below 2000 in size, which preserves precision when
    // ApplyView converts it to float.
    origin[0] = std::trunc(x * 0.0005) * 2000;
    origin[1] = std::trunc(y * 0.0005) * 2000;
    origin[2] = 0;
    relative[0] = x - origin[0], relative[1] = y - origin[1], relative[2] = z;
}

void Camera::ApplyView()
{
    // The renderer takes height as its second coordinate, so y and z trade places, and it takes
    // the angles in radians.
    if (m_renderer)
        m_renderer->SetCameraView(static_cast<float>(relative[0]), static_cast<float>(z), static_cast<float>(relative[1]),
                                  static_cast<float>(roll * kRadians), static_cast<float>(pitch * kRadians), static_cast<float>(heading * kRadians));
}

void Camera::SaveOffsets(SceneObject* object)
{
    if (!object)
        return;
    object->savedView[0] = yawOffset, object->savedView[1] = pitchOffset, object->savedView[2] = rollOffset;
    object->savedView[3] = distanceOffset;
}

// Leaving mode 0 stores the view on the followed object, and entering it brings that object's view
// back. Entering mode 2 clears the angle offsets, which Free would otherwise apply as a sudden
// turn.
void Camera::SetMode(int32_t m)
{
    if (m == mode)
        return;
    if (mode == 0)
        SaveOffsets(followed);
    if (m == 2)
        yawOffset = pitchOffset = rollOffset = 0;
    if (m == 0 && followed) {
        yawOffset = followed->savedView[0], pitchOffset = followed->savedView[1], rollOffset = followed->savedView[2];
        distanceOffset = followed->savedView[3];
        translation[0] = translation[1] = translation[2] = 0;
        resetFlag = 1;
    }
    mode = m;
}

void Camera::SetTarget(SceneObject* object)
{
    // Must happen before the target is replaced, or the old object's view would be written to the
    // new one. Outside mode 0 the offsets do not describe a chase view, so they are not saved.
    if (mode == 0)
        SaveOffsets(followed);
    followed = object;
    if (object) {
        yawOffset = object->savedView[0], pitchOffset = object->savedView[1], rollOffset = object->savedView[2];
        distanceOffset = object->savedView[3];
        translation[0] = translation[1] = translation[2] = 0;
    }
}

// During scripted shots only the target changes, and the chase begins when the queue runs empty.
// Otherwise the mode is set directly, as SetTarget has already saved and loaded the offsets.
void Camera::FollowObject(SceneObject* object)
{
    SetTarget(object);
    if (mode == 1)
        return;
    if (!followed) {
        yawOffset = pitchOffset = rollOffset = forwardStep = 0;
        damping = 0.8;
        mode = 2;
    } else {
        mode = 0;
        resetFlag = 1;
    }
}

// Clears the camera's references to the object. Call it while the object still exists, because in
// mode 0 SetTarget writes the view offsets into it.
void Camera::OnObjectRemoved(SceneObject* object)
{
    if (!object)
        return;
    if (followed == object) {
        SetTarget(nullptr);
        if (mode == 0) {
            yawOffset = pitchOffset = rollOffset = forwardStep = 0;
            mode = 2;
        }
    }
    std::vector<CameraShot> queued;
    for (auto it = active.begin(); it != active.end();) {
        bool touched = false;
        if (it->first == object)
            it->first = nullptr, touched = true;
        if (it->second == object)
            it->second = nullptr, touched = true;
        if (touched && it->duration > 0) {
            // A fixed shot gains half of its remaining time: length 10 at time 4 becomes 13. The
            // remainder affects its place among equals, so it is queued again. Open-ended shots
            // stay in place, and AdvanceShots ends them if the second object is gone.
            it->duration += (it->duration - it->elapsed) * 0.5;
            queued.push_back(*it);
            it = active.erase(it);
            continue;
        }
        ++it;
    }
    for (const CameraShot& s : queued)
        AddShot(s);
}

void Camera::SetMountOffsets(double mx, double my, double mz, double h, double p, double r)
{
    mount[0] = mx, mount[1] = my, mount[2] = mz;
    mountAngles[0] = h, mountAngles[1] = p, mountAngles[2] = r;
}

// An absolute call replaces the translation, while a relative one adds to it in the camera's
// horizontal frame. Positive dx moves right and positive dy moves back: at heading 0 they change x
// by +dx and y by -dy, at heading 90 y by -dx and x by -dy.
void Camera::TranslateOffset(double dx, double dy, double dz, bool relativeMove)
{
    if (!relativeMove) {
        translation[0] = dx, translation[1] = dy, translation[2] = dz;
        return;
    }
    const double a = (450 - heading) * 0.01745329237161969;
    translation[0] += std::sin(a) * dx - std::cos(a) * dy;
    translation[1] -= std::cos(a) * dx + std::sin(a) * dy;
    translation[2] += dz;
}

void Camera::AddYaw(double d)
{
    yawOffset += d;
    if (yawOffset < 0)
        yawOffset += 360;
}

void Camera::AddPitch(double d) { pitchOffset = std::clamp(pitchOffset + d, -90.0, 90.0); }

void Camera::AddRoll(double d)
{
    rollOffset += d;
    if (rollOffset < 0)
        rollOffset += 360;
}

// Serves two modes at once: Chase uses the accumulated distance, which cannot fall below 0, and
// Free uses the step. The sign flips because coming closer means flying forward, so -5 gives a
// forward step of 5; a second call before the next update replaces that step.
void Camera::AddDistance(double d)
{
    distanceOffset = std::max(0.0, distanceOffset + d);
    forwardStep = -d;
}
