// Smoke trails behind missiles and flying debris: two crossed ribbons from the object back along
// its path, widening and fading towards the tail, with a flare sprite at a missile's head. A
// cleared trail, or one whose object has gone, shrinks a pair at a time and is then freed.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/WorldModules.h"

class SmokeTrail {
public:
    SmokeTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, const double* pitch,
               const double* roll, double right, double forward, double up, double width, double startTime, int32_t capacity,
               const SceneObject* followed);
    ~SmokeTrail();
    SmokeTrail(const SmokeTrail&) = delete;
    SmokeTrail& operator=(const SmokeTrail&) = delete;

    // False once the trail has shrunk away (the list then frees it).
    bool Update(double originX, double originY, double time, double step);
    void Render(double heading, double pitch, double roll);
    void SetTexture(const char* name);
    void SetSegmentTime(double rate) { interval = rate > 0 ? 0.2 / rate : interval; }
    void SetFade(double strength);
    // Stops following: the trail shrinks away and its flare goes.
    void Clear() { active = false, firstUpdate = false; }
    // The object is gone: as Clear, and the trail keeps its last position.
    void ObjectGone();

    const SceneObject* followed;
    int32_t capacity, pairs = 0;
    double width, lastSegmentTime, interval = 0.2;
    bool active = true, firstUpdate = true, flare = false;
    double originX = 0, originY = 0;
    std::vector<GxColoredVertex> horizontal, vertical;
    std::vector<GxPoint3> horizontalSpread, verticalSpread;
    std::vector<uint16_t> indices;

private:
    GxPoint3 Head() const;
    void AddSegment();
    void SetHeadPairs(const GxPoint3& p);
    void UpdateHead(double time);
    void Shrink();

    GxRenderer* m_renderer;
    const double* m_x;
    const double* m_y;
    const double* m_height;
    const double* m_heading;
    const double* m_pitch;
    const double* m_roll;
    double m_body[3];
    double m_c = 0, m_s = 0;
    double m_kept[6] = {};
    TextureRef* m_texture = nullptr;
    TextureRef* m_flareTexture = nullptr;
};

class SmokeTrailList final : public SmokeTrailModule {
public:
    ~SmokeTrailList() override { DeleteAll(); }

    // Start time -1: the time of the last UpdateAll. Null on bad arguments.
    SmokeTrail* CreateTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, double width,
                            double startTime, int32_t capacity, const SceneObject* followed = nullptr);
    SmokeTrail* CreateTrail(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, const double* pitch,
                            const double* roll, double right, double forward, double up, double width, double startTime, int32_t capacity,
                            const SceneObject* followed = nullptr);
    void UpdateAll(double originX, double originY, double time, double step) override;
    void RenderAll(GxRenderer* renderer, const CameraPose& camera) override;
    void ObjectRemoved(const SceneObject* object) override;
    void DeleteAll() { m_trails.clear(); }
    bool Contains(const SmokeTrail* trail) const;
    size_t Count() const { return m_trails.size(); }

    double time = 0;

private:
    std::vector<std::unique_ptr<SmokeTrail>> m_trails;
};
