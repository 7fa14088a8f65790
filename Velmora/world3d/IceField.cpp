// The ice features: filing round the own ship, icebergs round the camera, collision tests.
#include "Velmora/world3d/IceField.h"

#include <algorithm>
#include <cmath>

#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// AddIceberg picks from this table and the next with the same random index, so entry r here has to
// be the counterpart of entry r there.
const char* const kIcebergs[4] = {"Iceberg1.j3d", "Iceberg2.j3d", "Iceberg3.j3d", "Iceberg4.j3d"};
const char* const kIcebergsLow[4] = {"Iceberg1low.j3d", "Iceberg2low.j3d", "Iceberg3low.j3d", "Iceberg4low.j3d"};
const char* const kSpikes = "ice_spikes2.j3d";

// Derived from the position alone, so a spike turns up with the same heading on each visit without
// anything being stored. At (250, 400) it is 400 mod 180 + 250 mod 180 = 40 + 70 = 110. fmod keeps
// the sign of its first operand, so negative coordinates give negative parts.
double SpikeHeading(double x, double y) { return std::fmod(y, 180.0) + std::fmod(x, 180.0); }

} // namespace

IceField::IceField(WorldScene* scene, SpatialRegistry* grid, TerrainQuery query, std::function<bool(double* x, double* y)> ownShip)
    : m_scene(scene), m_grid(grid), m_query(std::move(query)), m_ownShip(std::move(ownShip))
{
    for (int32_t i = 0; i < kLarge; ++i) {
        IceFeatureItem& item = m_large[static_cast<size_t>(i)].item;
        // Index 0 to 9 becomes -1 to -10, and the spikes below become -101 to -120. FindIceFeature
        // and Registered undo exactly this mapping, so all of them have to change together.
        item.identifier = -1 - i;
        item.radius = 50.0;
        item.index = i;
    }
    for (int32_t i = 0; i < kSmall; ++i) {
        IceFeatureItem& item = m_small[static_cast<size_t>(i)].item;
        item.identifier = -101 - i;
        item.radius = 20.0;
        item.index = i;
    }
    if (m_scene) {
        // One object serves all twenty spikes. It reads its place from m_spikeBlock, so writing
        // that block is enough to move it.
        m_spike = m_scene->AddObject(m_spikeBlock, 16, 0);
        if (m_spike) {
            for (int32_t level = 0; level < 3; ++level)
                m_spike->names[level][0] = kSpikes;
            m_spike->hidden = true;
        }
    }
}

// The scene objects work on blocks held in this field and the grid on items held in it, so both
// must be released before the members go. The scene and the grid therefore have to outlive the
// field.
IceField::~IceField()
{
    for (Large& l : m_large)
        if (l.object && m_scene)
            m_scene->RemoveObject(l.object);
    for (Small& s : m_small)
        if (s.registered && m_grid)
            m_grid->UnregisterItem(&s.item);
    if (m_spike && m_scene)
        m_scene->RemoveObject(m_spike);
    for (Large& l : m_large)
        if (l.registered && m_grid)
            m_grid->UnregisterItem(&l.item);
}

// A failed query, a thickness that is not finite and a negative one all come back as 0, so callers
// need only test for more than 0.
double IceField::IceAt(double x, double y) const
{
    double elevation = 0, thickness = 0, iceHeight = 0;
    int32_t type = 0;
    if (!m_query || !m_query(x, y, false, &elevation, &thickness, &type, &iceHeight) || !std::isfinite(thickness))
        return 0;
    return thickness > 0 ? thickness : 0;
}

// Brings the grid entry in line with the ice: file it, withdraw it, or tell the grid that it
// moved. The item's position must be written before the call. When the grid refuses an item,
// registered stays false and the next Update tries again.
void IceField::File(IceFeatureItem& item, bool& registered, bool ice)
{
    if (ice && !registered) {
        registered = m_grid && m_grid->RegisterItem(&item);
    } else if (!ice && registered) {
        if (m_grid)
            m_grid->UnregisterItem(&item);
        registered = false;
    } else if (registered && m_grid) {
        m_grid->UpdateItem(&item);
    }
}

// The block must stay alive as long as the object does, and its position should be filled in
// first. The caller owns the removal, since nothing here records the object.
SceneObject* IceField::AddIceberg(double* block)
{
    if (!m_scene)
        return nullptr;
    SceneObject* o = m_scene->AddObject(block, 16, 0);
    if (!o)
        return nullptr;
    m_scene->AddObjectToOtherLayer(o);
    // The factor just under 4 keeps the largest draw inside the table: 32767 gives 3.99999, cut to
    // 3, where a plain 4 would index past the end.
    const int32_t r = static_cast<int32_t>(m_random.Next() / 32767.0 * 3.99999);
    o->names[0][0] = o->names[1][0] = kIcebergsLow[r];
    o->names[2][0] = kIcebergs[r];
    o->size = 50;
    return o;
}

// Works round two centres: filing follows the own ship, drawing follows the camera. The same index
// can therefore stand in different periods of the scatter for the two, which is why a berg keeps
// its filed place in item and its drawn place in block.
void IceField::Update()
{
    double shipX = 0, shipY = 0;
    const bool ship = m_ownShip && m_ownShip(&shipX, &shipY);
    // Without an own ship both filing loops are skipped, and what was filed before stays filed
    // where it was.
    for (int32_t i = 0; ship && i < kLarge; ++i) {
        Large& l = m_large[static_cast<size_t>(i)];
        const ScatterPoint p = m_largeScatter.PointNear(shipX, shipY, 0, i);
        l.item.x = p.x, l.item.y = p.y, l.item.z = p.z;
        File(l.item, l.registered, IceAt(p.x, p.y) > 0);
    }
    for (int32_t i = 0; ship && i < kSmall; ++i) {
        Small& s = m_small[static_cast<size_t>(i)];
        const ScatterPoint p = m_smallScatter.PointNear(shipX, shipY, 0, i);
        const double ice = IceAt(p.x, p.y);
        // A spike is sunk by 0.8 of the ice thickness: 1.5 m of ice puts it at -1.2.
        s.item.x = p.x, s.item.y = p.y, s.item.z = -0.8 * ice;
        File(s.item, s.registered, ice > 0);
        // Tied to the filing, so FindIceFeature answers null for a spike that has no ice or that
        // the grid did not take.
        s.object = s.registered ? m_spike : nullptr;
    }
    if (!m_scene)
        return;
    const Camera& camera = *m_scene->GetCamera();
    for (int32_t i = 0; i < kLarge; ++i) {
        Large& l = m_large[static_cast<size_t>(i)];
        const ScatterPoint p = m_largeScatter.PointNear(camera.x, camera.y, 0, i);
        // An object already in the scene follows its block, so a berg that jumps to another period
        // keeps its object and its chosen model. AddIceberg needs the block filled as well.
        l.block[0] = p.x, l.block[1] = p.y, l.block[2] = p.z;
        l.present = IceAt(p.x, p.y) > 0;
        if (l.present && !l.object)
            l.object = AddIceberg(l.block);
        else if (!l.present && l.object) {
            m_scene->RemoveObject(l.object);
            l.object = nullptr;
        }
    }
}

void IceField::PlaceSpike(const IceFeatureItem& item)
{
    m_spikeBlock[0] = item.x, m_spikeBlock[1] = item.y, m_spikeBlock[2] = item.z;
    m_spikeBlock[3] = SpikeHeading(item.x, item.y);
}

// Bergs are looked up as -1 to index 0 and -10 to index 9, spikes as -101 to 0 and -120 to 19; the
// gap between gives null. A berg's object is the one drawn near the camera, and is null while
// there is none.
SceneObject* IceField::FindIceFeature(int32_t id)
{
    if (id <= -1 && id >= -kLarge)
        return m_large[static_cast<size_t>(-id - 1)].object;
    if (id <= -101 && id >= -100 - kSmall) {
        Small& s = m_small[static_cast<size_t>(-id - 101)];
        PlaceSpike(s.item);
        return s.object;
    }
    return nullptr;
}

// Tests at most two models: the nearest berg standing on ice and, if that one is missed, the
// nearest such spike. Places are worked out round the entity, so neither the ship nor the camera
// has to be near.
bool IceField::CollideWithIceFeatures(SceneObject* entity)
{
    if (!entity || !m_scene)
        return false;
    const double ex = entity->X(), ey = entity->Y();
    int32_t best = -1;
    double bestDistance = kReach * kReach;
    ScatterPoint bestPoint{};
    for (int32_t i = 0; i < kLarge; ++i) {
        const ScatterPoint p = m_largeScatter.PointNear(ex, ey, 0, i);
        const double d = (p.x - ex) * (p.x - ex) + (p.y - ey) * (p.y - ey);
        // The cheap distance test comes first, so the terrain is asked only about points that
        // could win. A point without ice leaves bestDistance alone and cannot mask an iced one
        // farther off.
        if (d < bestDistance && IceAt(p.x, p.y) > 0)
            best = i, bestDistance = d, bestPoint = p;
    }
    if (best >= 0) {
        Large& l = m_large[static_cast<size_t>(best)];
        // A berg already drawn for the camera is moved to the entity's period for the test; the
        // next Update writes its camera place again.
        l.block[0] = bestPoint.x, l.block[1] = bestPoint.y, l.block[2] = bestPoint.z;
        SceneObject* berg = l.object;
        const bool temporary = !berg;
        if (temporary)
            berg = AddIceberg(l.block);
        const bool hit = berg && m_scene->ObjectsCollide(entity, berg, 0);
        // l.object never learns of a temporary berg, so it has to be removed here, before either
        // return, or it would stay in the scene.
        if (temporary && berg)
            m_scene->RemoveObject(berg);
        if (hit)
            return true;
    }
    best = -1;
    bestDistance = kReach * kReach;
    double bestIce = 0;
    for (int32_t i = 0; i < kSmall; ++i) {
        const ScatterPoint p = m_smallScatter.PointNear(ex, ey, 0, i);
        const double d = (p.x - ex) * (p.x - ex) + (p.y - ey) * (p.y - ey);
        // Zero also stands for "not nearer", which saves the terrain query and lets the single
        // test below decide.
        const double ice = d < bestDistance ? IceAt(p.x, p.y) : 0;
        if (ice > 0)
            best = i, bestDistance = d, bestPoint = p, bestIce = ice;
    }
    if (best < 0 || !m_spike)
        return false;
    // A local item carries the place to PlaceSpike, so the filed items keep their positions round
    // the ship.
    IceFeatureItem at;
    at.x = bestPoint.x, at.y = bestPoint.y, at.z = -0.8 * bestIce;
    PlaceSpike(at);
    return m_scene->ObjectsCollide(entity, m_spike, 0);
}

std::vector<int32_t> IceField::FeaturesNear(double x, double y) const
{
    std::vector<int32_t> out;
    // The item's radius widens the reach: a berg counts within 250 m, a spike within 220 m,
    // measured from the places of the last filing.
    auto near = [&](const IceFeatureItem& item) { return std::hypot(item.x - x, item.y - y) < kReach + item.radius; };
    for (const Large& l : m_large)
        if (l.registered && near(l.item))
            out.push_back(l.item.identifier);
    for (const Small& s : m_small)
        if (s.registered && near(s.item))
            out.push_back(s.item.identifier);
    return out;
}

std::vector<SceneObject*> IceField::LargeFeatureObjects(int32_t max) const
{
    std::vector<SceneObject*> out;
    for (const Large& l : m_large)
        if (l.present && l.object && static_cast<int32_t>(out.size()) < max)
            out.push_back(l.object);
    return out;
}

void IceFeatureSize(const SceneObject* object, float size[3])
{
    const J3dModel* model = object ? (object->model ? object->model : object->models[2][0]) : nullptr;
    // A model without vertices keeps its bounds crossed (min above max).
    const bool known = model && model->boundsMax[0] >= model->boundsMin[0];
    // Bounds from -10 to 30 give 40. The x axis alone decides whether the bounds are usable for
    // all three.
    for (int k = 0; k < 3; ++k)
        size[k] = known ? model->boundsMax[k] - model->boundsMin[k] : 50.0f;
}

// Applies the same filter and order as LargeFeatureObjects, so for an equal max, entry n of both
// describes the same berg.
std::vector<IceFeatureBox> IceField::LargeFeatureBoxes(int32_t max) const
{
    std::vector<IceFeatureBox> out;
    for (const Large& l : m_large) {
        if (!l.present || !l.object || static_cast<int32_t>(out.size()) >= max)
            continue;
        IceFeatureBox box{static_cast<float>(l.block[0]), static_cast<float>(l.block[1]), static_cast<float>(l.block[2]), {}};
        IceFeatureSize(l.object, box.size);
        out.push_back(box);
    }
    return out;
}

// Goes by the ice alone, so it also lists a berg whose scene object could not be added.
std::vector<IceField::Present> IceField::PresentIcebergs() const
{
    std::vector<Present> out;
    for (int32_t i = 0; i < kLarge; ++i)
        if (m_large[static_cast<size_t>(i)].present)
            out.push_back({i, m_large[static_cast<size_t>(i)].block[0], m_large[static_cast<size_t>(i)].block[1]});
    return out;
}

bool IceField::Registered(int32_t id) const
{
    if (id <= -1 && id >= -kLarge)
        return m_large[static_cast<size_t>(-id - 1)].registered;
    if (id <= -101 && id >= -100 - kSmall)
        return m_small[static_cast<size_t>(-id - 101)].registered;
    return false;
}

// Counts everything in the scene's list 0, not just ice, so it is useful for comparing before and
// after.
size_t IceField::SceneObjectCount() const
{
    if (!m_scene)
        return 0;
    return m_scene->List(0)->Objects().size();
}
