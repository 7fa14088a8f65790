// One layer of scene objects: which are visible each frame, at which detail level, with which
// model (loaded on demand, released after two idle minutes), their moving parts, their draw
// passes by type mask, and the 32 animated caustic textures of objects under water.
#pragma once
#include <cstdint>
#include <vector>

#include "Velmora/world3d/SceneObject.h"

class Camera;
class GxRenderer;
struct TextureRef;

class SceneObjectList {
public:
    static constexpr int kCausticFrames = 32;
    static constexpr double kNearDistance = 8000, kIdleRelease = 120;

    SceneObjectList(GxRenderer* renderer, Camera* camera);
    virtual ~SceneObjectList();
    SceneObjectList(const SceneObjectList&) = delete;
    SceneObjectList& operator=(const SceneObjectList&) = delete;

    void Add(SceneObject* object);
    // With release the object's models are released and its parts freed.
    void Remove(SceneObject* object, bool release);
    bool Contains(const SceneObject* object) const;
    // Null when the object already holds its 20 parts.
    ObjectPart* AppendPart(SceneObject* object, const ObjectPart& part);
    ObjectPart* AppendEmptyPart(SceneObject* object, ObjectPart** out);
    void ClearFrameFlags();
    void UpdateVisibility(int32_t mask, double step);
    void ChooseDetail(SceneObject* object);
    void Draw(int32_t mask, double step);
    bool Collide(SceneObject* a, SceneObject* b);

    const std::vector<SceneObject*>& Objects() const { return m_objects; }
    bool fullDetail = false;
    int32_t causticFrame = 0;
    double causticTimer = 0;

private:
    void Unbind(SceneObject* object);
    void ReleaseModels(SceneObject* object);

    // In list order; a walk copies it, so a callback may remove objects.
    std::vector<SceneObject*> m_objects;
    GxRenderer* m_renderer;
    Camera* m_camera;
    TextureRef* m_caustics[kCausticFrames] = {};
};
