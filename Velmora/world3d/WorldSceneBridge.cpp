// Mirror handles to scene objects.
#include "Velmora/world3d/WorldSceneBridge.h"

#include <algorithm>
#include <cmath>

#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/ParticleSystem.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/Wake.h"
#include "Velmora/world3d/WorldScene.h"
#include "platform/DebugSink.h"

// Gives each scene object an integer handle and keeps, per handle, an entry with the data the
// object points into: its coordinates, model names and drawing helpers. Ordinary objects are
// registered first and reach the scene only with their first transform, while contact markers are
// created at once on a block the caller owns. Looks and marks set before that moment are
// remembered and applied then. World effects come in by name, are checked for finite values and
// are turned into wakes, smoke trails or particles, and those that cannot be carried out are
// counted by kind.
double WakeHalfWidth(double beam, int32_t platformType)
{
    return beam * (platformType == 2 ? 0.8 : platformType == 1 ? 0.075 : 0.0);
}

WorldSceneBridge::WorldSceneBridge(WorldScene* scene, SceneLookResolver resolver) : m_scene(scene), m_resolver(std::move(resolver)) {}

WorldSceneBridge::Entry::~Entry() = default;

// The objects go first, while the entries they point into still exist. The scene, when there is
// one, must therefore outlive the bridge. The ring textures are released only if they were ever
// loaded.
WorldSceneBridge::~WorldSceneBridge()
{
    for (auto& [handle, e] : m_entries)
        if (e->object && m_scene)
            m_scene->RemoveObject(e->object);
    if (GxRenderer* r = m_ringsLoaded && m_scene ? m_scene->Renderer() : nullptr)
        for (TextureRef* ring : m_rings.ring)
            if (ring)
                r->ReleaseTexture(ring);
}

namespace {

// Each level falls back on the next coarser name, the coarsest on the finer ones.
void SetModelNames(SceneObject& o, const std::array<std::string, 3>& models)
{
    // The object keeps the c_str pointers, so the strings must outlive it and stay unchanged. With
    // names "a", "", "c", level 1 steps down to "a". With only "c" given, levels 0 and 1 find
    // nothing downwards and then search upwards to "c". With no name at all the pointers are null.
    for (int level = 0; level < 3; ++level) {
        const std::string* name = &models[static_cast<size_t>(level)];
        for (int other = level; name->empty() && other >= 0; --other)
            name = &models[static_cast<size_t>(other)];
        for (int other = level; name->empty() && other < 3; ++other)
            name = &models[static_cast<size_t>(other)];
        for (int variant = 0; variant < SceneObject::kVariants; ++variant)
            o.names[level][variant] = name->empty() ? nullptr : name->c_str();
    }
}

} // namespace

// Only registers: no scene object exists until SetTransform calls Bind. Handles count up and are
// not handed out again after a removal. Effect reads 0 as no object, and ModelsIntersect takes
// negative numbers for ice features.
int32_t WorldSceneBridge::AddObject(int32_t entityId, int32_t layerFlags)
{
    auto e = std::make_unique<Entry>();
    e->entityId = entityId;
    e->layerFlags = layerFlags;
    if (m_resolver)
        e->look = m_resolver(entityId);
    const int32_t handle = ++m_next;
    m_entries[handle] = std::move(e);
    return handle;
}

// Called on every transform but works only until an object exists, and a failed attempt is
// repeated with the next transform. Waiting for the transform matters, because the scene reads the
// height in the block to choose the first view angle.
void WorldSceneBridge::Bind(Entry& e)
{
    if (e.object || !m_scene)
        return;
    // The object keeps pointers into e.block. The entry sits behind a unique_ptr, so its address
    // holds when the map changes.
    e.object = m_scene->AddObject(e.block, e.layerFlags, 0);
    if (!e.object)
        return;
    e.object->size = e.look.size;
    // The chase camera starts a hull's radius beyond her end, not inside the hull or on her deck.
    e.object->savedView[3] = std::isfinite(e.look.size) ? std::clamp(e.look.size, 10.0, 5000.0) : 10.0;
    SetModelNames(*e.object, e.look.models);
    // Damage look and mark may have been set before the object existed, so they are caught up
    // here.
    e.object->requestedVariant = e.damageLook == 3 ? 3 : 0;
    e.object->dead = e.damageLook == 3;
    e.object->marks = e.marked ? 1 : 0;
    if (e.look.otherLayer)
        m_scene->AddObjectToOtherLayer(e.object);
    if (e.look.sonarScaled)
        e.object->transform = ScaleForSonarView;
    // Every model may carry bubbles; the record names the nodes that hide, swing and rock.
    e.nodes = std::make_unique<ModelNodeEffects>();
    e.nodes->scene = m_scene;
    e.nodes->surfaceNodes = e.look.surfaceNodes;
    e.nodes->swingNodes = e.look.swingNodes;
    e.nodes->rockNodes = e.look.rockNodes;
    // The object holds a plain pointer to nodes, which the entry owns. The object must therefore
    // be removed before the entry.
    e.object->preDraw = ModelNodesPreDraw, e.object->preDrawData = e.nodes.get();
    e.object->postDraw = ModelNodesPostDraw, e.object->postDrawData = e.nodes.get();
}

// Textures are loaded at the first call that finds a renderer, and only once. The result is never
// null, but the rings in it may be, and a marker that got the pointer early sees them once they
// load.
const MarkerRings* WorldSceneBridge::Rings()
{
    if (!m_ringsLoaded && m_scene && m_scene->Renderer()) {
        static const char* const kNames[3] = {"low_con", "med_con", "high_con"};
        for (int i = 0; i < 3; ++i)
            m_rings.ring[i] = m_scene->Renderer()->GetTexture(kNames[i], 5);
        m_ringsLoaded = true;
    }
    return &m_rings;
}

SceneObject* WorldSceneBridge::MakeMarkerObject(Entry& e, const MarkerLook& look)
{
    // Unlike an ordinary object, a marker reads the caller's block and not the entry's own, so it
    // moves without SetTransform.
    SceneObject* o = m_scene->AddObject(e.markerBlock, look.group, look.layer);
    if (!o)
        return nullptr;
    // std::clamp would let a value that is not a number through, so the finite test comes first.
    // For the distance, 9000 becomes 5000 and a value that is not finite becomes 150.
    const auto bounded = [](double v, double lo, double hi, double otherwise) { return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise; };
    o->size = bounded(look.secondSize, 1.0, 5000.0, 50.0);
    // The chasing camera's distance, pitch and yaw.
    o->savedView[3] = bounded(look.offsets[0], 0.0, 5000.0, 150.0);
    o->savedView[1] = bounded(look.offsets[1], -90.0, 90.0, -10.0);
    o->savedView[0] = bounded(look.offsets[2], -360.0, 360.0, 0.0);
    // The names are copied into the entry before SetModelNames takes pointers to them, because
    // look may be gone after the call.
    e.look.models = look.models;
    SetModelNames(*o, e.look.models);
    e.marker->size = look.size;
    e.marker->ticksBuilt = false;
    o->drawnWithoutModel = true;
    o->postDraw = DrawContactMarker;
    o->postDrawData = e.marker.get();
    return o;
}

// block and state are kept as plain pointers and must stay valid until the marker is removed. A
// null scene, a null block or a refused object gives 0, and then no entry is stored and no handle
// used up.
int32_t WorldSceneBridge::AddMarker(const MarkerLook& look, double* block, const MarkerState* state)
{
    if (!m_scene || !block)
        return 0;
    auto e = std::make_unique<Entry>();
    e->markerBlock = block;
    e->marker = std::make_unique<ContactMarkerDraw>();
    e->marker->scene = m_scene;
    e->marker->rings = Rings();
    e->marker->state = state;
    e->object = MakeMarkerObject(*e, look);
    if (!e->object)
        return 0;
    const int32_t handle = ++m_next;
    m_entries[handle] = std::move(e);
    return handle;
}

// Group and layer are fixed when an object is made, so a new look needs a new object. The caller's
// handle stays the same.
void WorldSceneBridge::SetMarkerLook(int32_t marker, const MarkerLook& look)
{
    auto it = m_entries.find(marker);
    if (it == m_entries.end() || !it->second->marker || !m_scene)
        return;
    Entry& e = *it->second;
    // Has to be asked before the removal, which frees the object and tells the camera. The camera
    // is then put on the replacement.
    const bool followed = e.object && m_scene->GetCameraTarget() == e.object;
    if (e.object)
        m_scene->RemoveObject(e.object);
    e.object = MakeMarkerObject(e, look);
    if (followed && e.object)
        m_scene->SetCameraTarget(e.object);
}

// The scene object goes before the entry, since its coordinates, names and callback data live
// there. An unknown handle is ignored.
void WorldSceneBridge::RemoveObject(int32_t object)
{
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    if (it->second->object && m_scene)
        m_scene->RemoveObject(it->second->object);
    m_entries.erase(it);
}

// Writing the block is what moves the object, since it reads these doubles through pointers. Bind
// comes after the copy, so a new object starts at its real place.
void WorldSceneBridge::SetTransform(int32_t object, const double transform[7])
{
    auto it = m_entries.find(object);
    if (it == m_entries.end() || !transform)
        return;
    Entry& e = *it->second;
    for (int i = 0; i < 7; ++i)
        e.block[i] = transform[i];
    Bind(e);
    if (e.wake) {
        // The wake belongs to the scene's wake list and may have ended by itself, so the pointer
        // is used only while the list still contains it. Otherwise it is forgotten.
        WakeList* wakes = m_scene ? dynamic_cast<WakeList*>(m_scene->wakes.get()) : nullptr;
        if (!wakes || !wakes->Contains(e.wake))
            e.wake = nullptr;
        else
            PaceWake(*e.wake, e.block);
    }
}

// A wake's pace follows its vessel's speed: a new pair every 0.5 x speed + 2 s, spreading
// faster behind a fast surface ship than behind a submarine.
void WorldSceneBridge::PaceWake(Wake& wake, const double block[7])
{
    // Leaves the last pace in place when the speed is not a finite number.
    if (!std::isfinite(block[6]))
        return;
    const double speed = std::clamp(block[6], 0.0, 100.0);
    // At speed 20 the interval is 0.5 x 20 + 2 = 12, and the spread is 0.15 x 20 = 3 at the
    // surface or 0.1 x 20 = 2 with the height below zero.
    wake.interval = 0.5 * speed + 2;
    wake.outerSpread = (block[2] < 0 ? 0.1 : 0.15) * speed;
}

// The look is stored even without an object, for Bind to apply. Only 3 shows the dead variant. Any
// other value gives variant 0 and clears the dead flag again.
void WorldSceneBridge::SetDamageLook(int32_t object, int32_t look)
{
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    Entry& e = *it->second;
    e.damageLook = look;
    if (e.object) {
        e.object->requestedVariant = look == 3 ? 3 : 0;
        e.object->dead = look == 3;
    }
}

double WorldSceneBridge::WaveHeightAt(double x, double y) { return m_scene ? m_scene->GetWaterHeight(x, y) : 0.0; }

// Negative handles name ice features and the rest are looked up in the entries. If either object
// is missing, or not yet placed by a transform, the answer is false. The test runs in layer 0,
// where Bind puts its objects.
bool WorldSceneBridge::ModelsIntersect(int32_t a, int32_t b)
{
    // An ice feature's object (the spike's is shared) is used here and not kept.
    auto find = [this](int32_t h) { return h < 0 ? (m_ice ? m_ice->FindIceFeature(h) : nullptr) : Find(h); };
    SceneObject* oa = find(a);
    SceneObject* ob = find(b);
    return m_scene && oa && ob && m_scene->ObjectsCollide(oa, ob, 0);
}

std::vector<int32_t> WorldSceneBridge::IceFeaturesNear(double x, double y) { return m_ice ? m_ice->FeaturesNear(x, y) : std::vector<int32_t>{}; }

bool WorldSceneBridge::CollideWithIceFeatures(int32_t object) { return m_ice && m_ice->CollideWithIceFeatures(Find(object)); }

// Object 0 means the effect has a place but no carrier. Any other number must lead to an entry
// with a scene object, or the effect is dropped and counted.
void WorldSceneBridge::Effect(const WorldEffect& effect)
{
    // Checked before anything else, because the clamps further on would pass a value that is not a
    // number straight through.
    const double values[5] = {effect.x, effect.y, effect.z, effect.size, effect.delay};
    for (double v : values)
        if (!std::isfinite(v)) {
            platform::DebugPrintf("World effect %s dropped: a value is not a number\n", effect.kind.c_str());
            ++m_dropped[effect.kind];
            return;
        }
    Entry* entry = nullptr;
    if (effect.object != 0) {
        auto it = m_entries.find(effect.object);
        entry = it == m_entries.end() ? nullptr : it->second.get();
        if (!entry || !entry->object) {
            ++m_dropped[effect.kind];
            return;
        }
    }
    EffectOnScene(effect, entry ? entry->object : nullptr, entry);
}

// The casts are needed because the module interfaces have no calls for creating wakes, trails or
// particles. A missing module, or one of another class, gives null and the effect is dropped. o
// may be used without a test only where an entry is known to exist.
void WorldSceneBridge::EffectOnScene(const WorldEffect& effect, SceneObject* o, Entry* entry)
{
    WorldScene* scene = m_scene;
    ParticleSystem* ps = scene ? dynamic_cast<ParticleSystem*>(scene->particles.get()) : nullptr;
    WakeList* wakes = scene ? dynamic_cast<WakeList*>(scene->wakes.get()) : nullptr;
    SmokeTrailList* trails = scene ? dynamic_cast<SmokeTrailList*>(scene->smokeTrails.get()) : nullptr;
    const std::string& k = effect.kind;
    const double x = effect.x, y = effect.y, z = effect.z;
    // The usual limits for size and delay. Kinds that carry another meaning in these fields go
    // back to the raw effect values and set their own limits.
    const double size = std::clamp(effect.size, 0.0, 500.0), delay = std::clamp(effect.delay, 0.0, 60.0);
    auto drop = [&] { ++m_dropped[k]; };
    // These three follow a moving object and need its entry, because they are given addresses
    // inside its block.
    if (k == "Wake" || k == "RemoveWake" || k == "SmokeTrail") {
        if (!entry)
            return drop();
        if (k == "Wake") {
            // One wake per object: a second request is dropped while the first is still in the
            // list. A wake that has ended no longer blocks a new one.
            if (!wakes || (entry->wake && wakes->Contains(entry->wake)))
                return drop();
            // An offset may lie ahead of the vessel (a submarine's wake starts aft of its sail).
            const double offset = std::clamp(effect.size, -500.0, 500.0);
            // The wake gets addresses in the entry, not values, so it can follow the vessel.
            // RemoveObject in the scene tells the wakes before the entry and its block go.
            entry->wake = wakes->CreateWake(scene->Renderer(), &entry->block[0], &entry->block[1], &entry->sea, &entry->block[3], offset, scene->updateTime,
                                            &o->nearby, 2, o);
            if (Wake* w = entry->wake) {
                // A vessel already under way comes with the seconds of her course her wake covers
                // (the effect's delay): it is laid out astern at her speed and her pace. Any other
                // grows from the vessel as it is seen.
                w->prefill = effect.delay > 0;
                // Taken from the raw effect value with a limit of its own: a delay of 300 stays
                // 300, where the shared delay would have been cut to 60.
                w->prefillSeconds = std::clamp(effect.delay, 0.0, 600.0);
                w->prefillSpeed = std::isfinite(entry->block[6]) ? std::clamp(entry->block[6], 0.0, 100.0) : 0.0;
                PaceWake(*w, entry->block);
                // A look without a wake width gets 6, and a given width is capped at 200.
                w->width = entry->look.wakeWidth > 0 ? std::min(entry->look.wakeWidth, 200.0) : 6;
                // SetTransparentWater reaches only wakes that exist when it is called, so a new
                // one has to take the current setting here.
                w->SetSolid(scene->transparentWater ? 1 : 0);
            }
        } else if (k == "RemoveWake") {
            // Reset is called only on a wake the list still holds. The pointer is forgotten either
            // way, so a later Wake can start afresh.
            if (entry->wake && wakes && wakes->Contains(entry->wake))
                entry->wake->Reset();
            entry->wake = nullptr;
        } else {
            if (!trails)
                return drop();
            SmokeTrail* t = trails->CreateTrail(scene->Renderer(), &entry->block[0], &entry->block[1], &entry->block[2], &entry->block[3], &entry->block[4],
                                                &entry->block[5], std::clamp(x, -500.0, 500.0), std::clamp(y, -500.0, 500.0),
                                                std::clamp(z, -500.0, 500.0), 5, trails->time, 40, o);
            if (t) {
                // An effect without a name uses the standard trail texture.
                t->SetTexture(effect.name.empty() ? "smktrl" : effect.name.c_str());
                t->SetFade(1);
                t->flare = true;
            }
        }
        return;
    }
    // All the remaining kinds need the particle system.
    if (!ps)
        return drop();
    if (k == "EmitTableParticle")
        ps->EmitTableParticle(x, y, z, size, delay, o);
    else if (k == "EmitDebris")
        ps->EmitDebris(x, y, z, 0, 0, 0, o);
    else if (k == "EmitKind7" || k == "EmitKind8" || k == "EmitFlare" || k == "EmitChaff" || k == "EmitKind15" || k == "EmitChaffBurst") {
        // This group needs an object, while table particles and debris also work without one. For
        // a chaff burst of size 30 the derived value is 30 / 15 = 2, and a delay of 0 is replaced
        // by 0.25.
        if (!o)
            return drop();
        if (k == "EmitKind7")
            ps->EmitKind7(x, y, z, size, o);
        else if (k == "EmitKind8")
            ps->EmitKind8(x, y, z, size, o);
        else if (k == "EmitFlare")
            ps->EmitFlare(x, y, z, o, size);
        else if (k == "EmitChaff")
            ps->EmitChaff(x, y, z, o, size);
        else if (k == "EmitKind15")
            ps->EmitKind15(x, y, z, std::clamp(effect.size, 0.0, 60.0), o, -1); // its size field carries the interval
        else
            ps->EmitChaffBurst(x, y, z, size, size / 15, effect.delay > 0 ? std::min(effect.delay, 500.0) : 0.25, 10, o);
    } else if (k == "EmitKind11") {
        // The effect carries the tracer's velocity and life; it leaves from the last gun.
        if (!m_gunFired)
            return drop();
        // x, y and z are a velocity here and not a place, hence limits on both sides of zero. The
        // starting point is the one stored by EmitGunFire, which must have come first.
        ps->EmitKind11(m_gun[0], m_gun[1], m_gun[2], std::clamp(x, -5000.0, 5000.0), std::clamp(y, -5000.0, 5000.0), std::clamp(z, -5000.0, 5000.0),
                       std::clamp(effect.size, 0.0, 60.0));
    } else if (k == "EmitSplash")
        ps->EmitSplash(x, y, delay);
    else if (k == "EmitWaterSpray")
        ps->EmitWaterSpray(x, y, size);
    else if (k == "EmitWaterSprayAt")
        ps->EmitWaterSprayAt(x, y, z, effect.delay > 0 ? delay : std::clamp(effect.size, 0.0, 60.0)); // the mirror sends its delay as the size
    else if (k == "EmitPlume")
        ps->EmitPlume(x, y, 0, size);
    else if (k == "EmitGunFire") {
        ps->EmitGunFire(x, y, z, o, size);
        // One position is shared by all guns. If gun A and then gun B fire, the next EmitKind11
        // leaves from B, so each tracer effect has to follow its own gun's fire directly.
        m_gun[0] = x, m_gun[1] = y, m_gun[2] = z;
        m_gunFired = true;
    } else if (k == "EmitSteam")
        ps->EmitSteam(x, y, z, size > 0 ? size : 1, 1, 2, 5, delay);
    else if (k == "EmitSteamPuff")
        ps->EmitSteamPuff(x, y, z, delay);
    else {
        platform::DebugPrintf("World effect %s is not known\n", k.c_str());
        drop();
    }
}

// Handles that are unknown or not yet placed are passed on as null objects.
void WorldSceneBridge::PlayCameraEvent(int32_t code, int32_t a, int32_t b)
{
    if (m_scene)
        m_scene->GetCamera()->PlayEventScript(Find(a), Find(b), code);
}

void WorldSceneBridge::MarkObject(int32_t object)
{
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    it->second->marked = true;
    // Sets the lowest bit and leaves the others alone. The stored flag covers an object that is
    // not bound yet.
    if (it->second->object)
        it->second->object->marks |= 1;
}

// Null has two meanings: no such handle, or an entry still waiting for its first transform.
SceneObject* WorldSceneBridge::Find(int32_t object) const
{
    auto it = m_entries.find(object);
    return it == m_entries.end() ? nullptr : it->second->object;
}

// Walks the entries one by one. Markers are passed over, since they are not the entity's own
// object, and 0 means nothing was found.
int32_t WorldSceneBridge::ObjectOf(int32_t entityId) const
{
    for (const auto& [handle, e] : m_entries)
        if (e->entityId == entityId && !e->marker)
            return handle;
    return 0;
}

// The reverse lookup, where 0 stands for an unknown handle.
int32_t WorldSceneBridge::EntityOf(int32_t object) const
{
    auto it = m_entries.find(object);
    return it == m_entries.end() ? 0 : it->second->entityId;
}

// Returns a copy, so the caller may remove objects while going through it. Markers and entries
// without a scene object are included.
std::vector<int32_t> WorldSceneBridge::Handles() const
{
    std::vector<int32_t> out;
    for (const auto& [handle, e] : m_entries)
        out.push_back(handle);
    return out;
}
