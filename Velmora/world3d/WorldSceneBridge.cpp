// Mirror handles to scene objects.
#include "Velmora/world3d/WorldSceneBridge.h"

#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/WorldScene.h"

WorldSceneBridge::WorldSceneBridge(WorldScene* scene, SceneLookResolver resolver) : m_scene(scene), m_resolver(std::move(resolver)) {}

WorldSceneBridge::~WorldSceneBridge()
{
    for (auto& [handle, e] : m_entries)
        if (e->object && m_scene)
            m_scene->RemoveObject(e->object);
}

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

void WorldSceneBridge::Bind(Entry& e)
{
    if (e.object || !m_scene)
        return;
    e.object = m_scene->AddObject(e.block, e.layerFlags, 0);
    if (!e.object)
        return;
    e.object->size = e.look.size;
    // Each level falls back on the next coarser name, the coarsest on the finer ones.
    const std::string* names[3] = {&e.look.models[0], &e.look.models[1], &e.look.models[2]};
    for (int level = 0; level < 3; ++level) {
        const std::string* name = names[level];
        for (int other = level; name->empty() && other >= 0; --other)
            name = names[other];
        for (int other = level; name->empty() && other < 3; ++other)
            name = names[other];
        for (int variant = 0; variant < SceneObject::kVariants; ++variant)
            e.object->names[level][variant] = name->empty() ? nullptr : name->c_str();
    }
    e.object->requestedVariant = e.damageLook == 3 ? 3 : 0;
    e.object->dead = e.damageLook == 3;
    e.object->marks = e.marked ? 1 : 0;
    if (e.look.otherLayer)
        m_scene->AddObjectToOtherLayer(e.object);
}

void WorldSceneBridge::RemoveObject(int32_t object)
{
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    if (it->second->object && m_scene)
        m_scene->RemoveObject(it->second->object);
    m_entries.erase(it);
}

void WorldSceneBridge::SetTransform(int32_t object, const double transform[7])
{
    auto it = m_entries.find(object);
    if (it == m_entries.end() || !transform)
        return;
    Entry& e = *it->second;
    for (int i = 0; i < 7; ++i)
        e.block[i] = transform[i];
    Bind(e);
}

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

void WorldSceneBridge::Effect(const WorldEffect& effect) { ++m_dropped[effect.kind]; }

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
    if (it->second->object)
        it->second->object->marks |= 1;
}

SceneObject* WorldSceneBridge::Find(int32_t object) const
{
    auto it = m_entries.find(object);
    return it == m_entries.end() ? nullptr : it->second->object;
}

int32_t WorldSceneBridge::ObjectOf(int32_t entityId) const
{
    for (const auto& [handle, e] : m_entries)
        if (e->entityId == entityId)
            return handle;
    return 0;
}

int32_t WorldSceneBridge::EntityOf(int32_t object) const
{
    auto it = m_entries.find(object);
    return it == m_entries.end() ? 0 : it->second->entityId;
}

std::vector<int32_t> WorldSceneBridge::Handles() const
{
    std::vector<int32_t> out;
    for (const auto& [handle, e] : m_entries)
        out.push_back(handle);
    return out;
}
