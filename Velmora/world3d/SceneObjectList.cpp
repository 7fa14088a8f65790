// Visibility, detail levels, model loading and the draw passes of one layer.
#include "Velmora/world3d/SceneObjectList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/Camera.h"

namespace {

// Pi / 180 in single precision: objects keep their angles in degrees, Draw hands the renderer
// radians.
constexpr double kRadians = 0.01745329238474369;

// Level is -1 while no detail is chosen, so both indices are checked before they reach the part's
// tables.
bool Enabled(const ObjectPart& p, const SceneObject& o)
{
    return o.level >= 0 && o.level < 3 && p.levels[o.level] && o.variant >= 0 && o.variant < 4 && p.variants[o.variant];
}

} // namespace

// Asks for caust00 to caust31. With no renderer the slots stay null, and Draw returns before it
// would read them.
SceneObjectList::SceneObjectList(GxRenderer* renderer, Camera* camera) : m_renderer(renderer), m_camera(camera)
{
    if (!m_renderer)
        return;
    for (int i = 0; i < kCausticFrames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "caust%02d", i);
        m_caustics[i] = m_renderer->GetTexture(name, 5);
    }
}

SceneObjectList::~SceneObjectList()
{
    if (m_renderer)
        for (TextureRef* t : m_caustics)
            if (t)
                m_renderer->ReleaseTexture(t);
}

// Null and duplicates are ignored, so an object holds one place in the list and is walked once per
// pass.
void SceneObjectList::Add(SceneObject* object)
{
    if (object && !Contains(object))
        m_objects.push_back(object);
}

bool SceneObjectList::Contains(const SceneObject* object) const { return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end(); }

void SceneObjectList::ReleaseModels(SceneObject* o)
{
    for (auto& row : o->models)
        for (J3dModel*& m : row) {
            ReleaseModel(m);
            m = nullptr;
        }
    // This pointed at one of the models just released, so it must be cleared along with the slots.
    o->model = nullptr;
    for (int i = 0; i < o->partCount; ++i) {
        delete o->parts[i];
        o->parts[i] = nullptr;
    }
    o->partCount = 0;
}

// An object that is not in the list is left untouched, even with release set. Without release, a
// removed object keeps its models and parts.
void SceneObjectList::Remove(SceneObject* object, bool release)
{
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    m_objects.erase(it);
    if (release)
        ReleaseModels(object);
}

ObjectPart* SceneObjectList::AppendPart(SceneObject* object, const ObjectPart& part)
{
    ObjectPart* p = AppendEmptyPart(object, nullptr);
    if (p) {
        *p = part;
        // The copy brought along the source's pointers into a model's nodes. They are dropped
        // here, and ChooseDetail binds the part by name the next time it settles on another level
        // or variant.
        p->bound = false;
        p->rotation[0] = p->rotation[1] = p->rotation[2] = nullptr;
        p->position = nullptr;
    }
    return p;
}

// The new part belongs to the object and is deleted by ReleaseModels. When the object is null or
// full, out is left null as well.
ObjectPart* SceneObjectList::AppendEmptyPart(SceneObject* object, ObjectPart** out)
{
    if (out)
        *out = nullptr;
    if (!object || object->partCount >= SceneObject::kMaxParts)
        return nullptr;
    ObjectPart* p = new ObjectPart();
    object->parts[object->partCount++] = p;
    if (out)
        *out = p;
    return p;
}

void SceneObjectList::ClearFrameFlags()
{
    for (SceneObject* o : m_objects)
        o->visible = o->nearby = false;
}

// Only the flag is cleared. The node pointers keep their old values, so bound must be tested
// before they are used, as Draw does.
void SceneObjectList::Unbind(SceneObject* o)
{
    for (int i = 0; i < o->partCount; ++i)
        o->parts[i]->bound = false;
}

void SceneObjectList::UpdateVisibility(int32_t mask, double step)
{
    const std::vector<SceneObject*> walk = m_objects;
    // The origin is subtracted in double before the cast to float, which keeps precision where
    // world coordinates are large. The renderer's y axis points up, so z is passed second.
    const double ox = m_camera ? m_camera->origin[0] : 0, oy = m_camera ? m_camera->origin[1] : 0;
    for (SceneObject* o : walk) {
        // A callback may have removed an object further on.
        if (!Contains(o) || !(o->typeMask & mask))
            continue;
        // A pass with bit 0x40 takes only dead objects and those showing variant 3. Draw applies
        // the same test.
        if ((mask & 0x40) && !o->dead && o->variant != 3)
            continue;
        o->visible = m_renderer && m_renderer->IsSphereVisible(static_cast<float>(o->X() - ox), static_cast<float>(o->Z()),
                                                               static_cast<float>(o->Y() - oy), static_cast<float>(o->size));
        o->distance = 0;
        o->nearby = false;
        if (o->visible && m_camera) {
            const double dx = o->X() - m_camera->x, dy = o->Y() - m_camera->y, dz = o->Z() - m_camera->z;
            o->distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            o->nearby = o->distance < kNearDistance;
        }
        // The periscope-type views do not show what lies deeper than 10 m.
        if (m_camera && m_camera->mode == 7 && o->Z() < -10)
            o->visible = o->nearby = false;
        if (o->nearby || (o->visible && fullDetail)) {
            ChooseDetail(o);
            continue;
        }
        o->model = nullptr;
        // Besides disabling the parts, -1 makes ChooseDetail miss its early return when the object
        // comes back, so the model and its parts are bound anew.
        o->level = -1;
        Unbind(o);
        for (int l = 0; l < SceneObject::kLevels; ++l)
            for (int v = 0; v < SceneObject::kVariants; ++v) {
                if (!o->models[l][v])
                    continue;
                // Loaded models age only while their object is out of range or sight. ChooseDetail
                // sets the count back to 0 for the slot it picks.
                o->idle[l][v] += step;
                if (o->idle[l][v] >= kIdleRelease) {
                    o->idle[l][v] = 0;
                    ReleaseModel(o->models[l][v]);
                    o->models[l][v] = nullptr;
                }
            }
    }
}

void SceneObjectList::ChooseDetail(SceneObject* o)
{
    // Small objects switch to coarser models sooner. A size of 87.5 gives 0.5, so level 2 holds up
    // to 500 m, level 1 up to 2000 m and level 0 beyond.
    const double s = std::clamp(o->size / 175.0, 0.3, 1.0);
    int32_t level = 2;
    if (o->detailForced)
        level = std::clamp(o->forcedLevel, 0, 2);
    else if (!fullDetail)
        level = o->distance > 4000 * s ? 0 : o->distance > 1000 * s ? 1 : 2;
    const int32_t variant = std::clamp(o->requestedVariant, 0, 3);
    if (level == o->level && variant == o->variant)
        return;
    // The variant being left counts as fully idle, so it is released on the first update that
    // finds the object out of range, without the two-minute wait.
    if (variant != o->variant && o->level >= 0)
        o->idle[o->level][o->variant] = kIdleRelease;
    o->level = level;
    o->variant = variant;
    J3dModel*& slot = o->models[level][variant];
    const char* name = o->names[level][variant];
    if (!slot && name && *name)
        slot = GetModel(name, m_renderer);
    // The model's own radius replaces the size, which then feeds both the visibility sphere and
    // the distance limits above.
    if (level == 2 && variant == 0 && slot)
        o->size = slot->radius;
    o->idle[level][variant] = 0;
    o->model = slot;
    if (!slot)
        return;
    for (int i = 0; i < o->partCount; ++i) {
        ObjectPart& p = *o->parts[i];
        // Old pointers lead into the previous model's nodes, so the part is unbound until its name
        // is found in the new one.
        p.bound = false;
        if (!Enabled(p, *o))
            continue;
        J3dNode* node = slot->FindNode(p.name);
        if (!node)
            continue;
        p.rotation[0] = &node->rotationX, p.rotation[1] = &node->rotationY, p.rotation[2] = &node->rotationZ;
        p.position = node->offset;
        p.bound = true;
    }
}

void SceneObjectList::Draw(int32_t mask, double step)
{
    causticTimer += step;
    // At most one frame is advanced per call and the excess time is dropped, so long steps do not
    // skip frames.
    if (causticTimer > 0.05) {
        causticTimer = 0;
        causticFrame = (causticFrame + 1) % kCausticFrames;
    }
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushRenderState();
    r.SetAlphaBlend(1);
    const double ox = m_camera ? m_camera->origin[0] : 0, oy = m_camera ? m_camera->origin[1] : 0;
    const double cameraZ = m_camera ? m_camera->z : 0;
    const std::vector<SceneObject*> walk = m_objects;
    for (SceneObject* o : walk) {
        // A callback may have removed an object further on.
        if (!Contains(o) || !(o->typeMask & mask))
            continue;
        if ((mask & 0x40) && !o->dead && o->variant != 3)
            continue;
        // Runs before the tests for a model and for hidden, so the callback can still change
        // either for this pass.
        if (o->preDraw)
            o->preDraw(o, o->preDrawData);
        const bool bare = !o->model && o->drawnWithoutModel && o->visible && (o->nearby || fullDetail);
        if ((!o->model && !bare) || o->hidden)
            continue;
        for (int i = 0; i < o->partCount; ++i) {
            ObjectPart& p = *o->parts[i];
            if (!p.bound || !Enabled(p, *o))
                continue;
            // Kind 1 adds to the node's current angle, so it turns only in passes that draw the
            // object.
            if (p.kind == 1) {
                for (int c = 0; c < 3; ++c)
                    *p.rotation[c] += static_cast<float>(step * p.rate[c]);
            } else if (p.kind == 2 && p.duration > 0) {
                // Kind 2 computes the angle from base each time, so rounding does not build up. On
                // the last step the time is cut to the duration, and a duration of 0 then stops
                // the part.
                p.elapsed += step;
                double t = p.elapsed;
                if (p.elapsed >= p.duration) {
                    t = p.duration;
                    p.duration = 0;
                }
                for (int c = 0; c < 3; ++c)
                    *p.rotation[c] = static_cast<float>(t * p.rate[c] + p.base[c]);
            }
        }
        r.PushMatrix();
        r.Translate(static_cast<float>(o->X() - ox), static_cast<float>(o->Z()), static_cast<float>(o->Y() - oy));
        r.RotateY(static_cast<float>(o->Heading() * kRadians));
        r.RotateX(static_cast<float>(-o->Pitch() * kRadians));
        r.RotateZ(static_cast<float>(o->Roll() * kRadians));
        if (o->transform)
            o->transform(o, o->transformData);
        const bool filled = o->fillMode == 1 || o->fillMode == 2;
        if (filled) {
            r.PushRenderState();
            r.SetFillMode(o->fillMode);
        }
        // Caustics need bit 0x80, a camera below sea level and an object at or below it.
        const bool caustics = (mask & 0x80) && o->Z() <= 0 && cameraZ < 0 && o->caustics;
        if (o->model)
            o->model->Draw(true, o->translucent, o->preparedBuffers, caustics, caustics ? m_caustics[causticFrame] : nullptr);
        if (filled)
            r.PopRenderState();
        // Called with the object's matrix still pushed, so what it draws is placed relative to the
        // object.
        if (o->postDraw)
            o->postDraw(o, o->postDrawData);
        r.PopMatrix();
    }
    // Batches are flushed while the render state pushed above is still in force.
    r.FlushBatches();
    r.PopRenderState();
}

// Compares the level 2, variant 0 models whatever is being drawn, loading them if necessary.
// Without both models the answer is false.
bool SceneObjectList::Collide(SceneObject* a, SceneObject* b)
{
    if (!a || !b)
        return false;
    for (SceneObject* o : {a, b})
        if (!o->models[2][0] && o->names[2][0] && *o->names[2][0]) {
            o->models[2][0] = GetModel(o->names[2][0], m_renderer);
            o->idle[2][0] = 0;
        }
    J3dModel* ma = a->models[2][0];
    J3dModel* mb = b->models[2][0];
    if (!ma || !mb)
        return false;
    const float pa[3] = {static_cast<float>(a->X()), static_cast<float>(a->Z()), static_cast<float>(a->Y())};
    const float pb[3] = {static_cast<float>(b->X()), static_cast<float>(b->Z()), static_cast<float>(b->Y())};
    const float aa[3] = {static_cast<float>(a->Heading()), static_cast<float>(a->Pitch()), static_cast<float>(a->Roll())};
    const float ab[3] = {static_cast<float>(b->Heading()), static_cast<float>(b->Pitch()), static_cast<float>(b->Roll())};
    return ma->Collides(*mb, pa, aa, pb, ab);
}
