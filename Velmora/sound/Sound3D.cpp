/*
 * Applies 3D settings to listeners and to playing sounds, along two separate paths. Listener calls
 * take g_lock and reach the device only if the library is running and the listener is in its list;
 * sound calls take the handle's own lock and reach its buffer. Setters pass a small change
 * function down to the device or buffer, and a call that finds no target does nothing.
 * CommitListener then asks the device to commit its deferred settings.
 */
#include <algorithm>

#include "Velmora/sound/SoundInternal.h"

using namespace platform::sound;
using namespace soundlib;

namespace {

Vec3 V(double x, double y, double z) { return Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

// The device when the library runs and the listener is one of its own.
SoundDevice* ListenerDevice(SoundListener* l)
{
    // The caller must hold g_lock, since the library state and its listener list are read here.
    if (!g_lib || g_released || !l) return nullptr;
    const auto& list = g_lib->listeners;
    // The pointer is only compared, not followed, so a listener already released yields null
    // instead of a read of freed memory.
    return std::find(list.begin(), list.end(), l) != list.end() ? g_lib->device.get() : nullptr;
}

void SetListener(SoundListener* l, const std::function<void(Listener3D&)>& change)
{
    std::lock_guard lock(g_lock);
    if (SoundDevice* d = ListenerDevice(l)) d->SetListener(change);
}

void Set3D(PlayHandle* h, const std::function<void(Buffer3D&)>& change)
{
    if (!h) return;
    std::lock_guard hl(h->lock);
    // A handle can be without a buffer; the change is then dropped, not kept for later.
    if (h->buffer) h->buffer->Set3D(change);
}

bool Get3D(PlayHandle* h, Buffer3D* out)
{
    if (!h) return false;
    std::lock_guard hl(h->lock);
    return h->buffer && h->buffer->Get3D(out);
}

} // namespace

SoundListener* CreateListener()
{
    std::lock_guard lock(g_lock);
    if (!g_lib || g_released) return nullptr;
    auto* l = new SoundListener();
    g_lib->listeners.insert(g_lib->listeners.begin(), l);
    return l;
}

void ReleaseListener(SoundListener* l)
{
    std::lock_guard lock(g_lock);
    // Unlike creation, this does not test g_released, so a listener can still be freed after that
    // flag is set, as long as g_lib exists.
    if (!g_lib || !l) return;
    auto& list = g_lib->listeners;
    auto it = std::find(list.begin(), list.end(), l);
    // Only a listener found in the list is deleted, so a second release of the same pointer does
    // nothing.
    if (it == list.end()) return;
    list.erase(it);
    delete l;
}

void SetListenerPosition(SoundListener* l, double x, double y, double z)
{
    SetListener(l, [&](Listener3D& s) { s.position = V(x, y, z); });
}

void SetListenerOrientation(SoundListener* l, double fx, double fy, double fz, double tx, double ty, double tz)
{
    SetListener(l, [&](Listener3D& s) {
        s.front = V(fx, fy, fz);
        s.top = V(tx, ty, tz);
    });
}

void SetListenerVelocity(SoundListener* l, double x, double y, double z)
{
    SetListener(l, [&](Listener3D& s) { s.velocity = V(x, y, z); });
}

void CommitListener(SoundListener* l)
{
    std::lock_guard lock(g_lock);
    if (SoundDevice* d = ListenerDevice(l)) d->CommitDeferredSettings();
}

void SetDopplerFactor(SoundListener* l, double factor)
{
    // Held to 0 through 10: a factor of 12 is stored as 10, and -1 as 0.
    SetListener(l, [&](Listener3D& s) { s.dopplerFactor = static_cast<float>(std::clamp(factor, 0.0, 10.0)); });
}

void SetRolloffFactor(SoundListener* l, double factor)
{
    SetListener(l, [&](Listener3D& s) { s.rolloffFactor = static_cast<float>(std::clamp(factor, 0.0, 10.0)); });
}

double GetDopplerFactor(SoundListener* l)
{
    std::lock_guard lock(g_lock);
    SoundDevice* d = ListenerDevice(l);
    // 0.0 also answers for an unknown listener, so it cannot be told from a factor set to 0.
    return d ? d->GetListener().dopplerFactor : 0.0;
}

double GetRolloffFactor(SoundListener* l)
{
    std::lock_guard lock(g_lock);
    SoundDevice* d = ListenerDevice(l);
    return d ? d->GetListener().rolloffFactor : 0.0;
}

void SetSoundPosition3D(PlayHandle* h, double x, double y, double z)
{
    Set3D(h, [&](Buffer3D& s) { s.position = V(x, y, z); });
}

void SetSoundVelocity3D(PlayHandle* h, double x, double y, double z)
{
    Set3D(h, [&](Buffer3D& s) { s.velocity = V(x, y, z); });
}

void SetSoundMode3D(PlayHandle* h, int32_t mode)
{
    // A mode out of range is ignored and the old one stays, where the numeric settings are clamped
    // instead.
    if (mode < kMode3DNormal || mode > kMode3DDisabled) return;
    Set3D(h, [&](Buffer3D& s) { s.mode = mode; });
}

void SetSoundDistances3D(PlayHandle* h, double minimum, double maximum)
{
    Set3D(h, [&](Buffer3D& s) {
        s.minDistance = static_cast<float>(std::max(minimum, 0.0));
        s.maxDistance = static_cast<float>(std::max(maximum, 0.0));
    });
}

void SetSoundConeAngles(PlayHandle* h, uint32_t inside, uint32_t outside)
{
    Set3D(h, [&](Buffer3D& s) {
        // Unsigned angles need only the upper bound: 400 becomes 360.
        s.insideCone = std::min<uint32_t>(inside, 360);
        s.outsideCone = std::min<uint32_t>(outside, 360);
    });
}

void GetSoundConeAngles(PlayHandle* h, uint32_t* inside, uint32_t* outside)
{
    Buffer3D s;
    // On failure the outputs are left untouched, so a caller should set them beforehand.
    if (!Get3D(h, &s)) return;
    if (inside) *inside = s.insideCone;
    if (outside) *outside = s.outsideCone;
}

void SetSoundConeOrientation(PlayHandle* h, double x, double y, double z)
{
    Set3D(h, [&](Buffer3D& s) { s.coneOrientation = V(x, y, z); });
}

void GetSoundConeOrientation(PlayHandle* h, double* x, double* y, double* z)
{
    Buffer3D s;
    if (!Get3D(h, &s)) return;
    if (x) *x = s.coneOrientation.x;
    if (y) *y = s.coneOrientation.y;
    if (z) *z = s.coneOrientation.z;
}

void SetSoundConeOutsideVolume(PlayHandle* h, int32_t volume)
{
    // Zero is the loudest value: 50 is stored as 0, and anything under kVolumeSilent as
    // kVolumeSilent.
    Set3D(h, [&](Buffer3D& s) { s.coneOutsideVolume = std::clamp(volume, kVolumeSilent, 0); });
}

void GetSoundConeOutsideVolume(PlayHandle* h, int32_t* volume)
{
    Buffer3D s;
    if (Get3D(h, &s) && volume) *volume = s.coneOutsideVolume;
}
