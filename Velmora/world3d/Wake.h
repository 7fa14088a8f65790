// Ship wakes: two textured ribbons behind a vessel, port and starboard, that stretch back along
// its way, widen and fade with age. A wake follows its vessel through pointers to the vessel's
// position and heading until it is stopped or the vessel goes; then it fades a pair at a time and
// frees itself.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/world3d/WorldModules.h"

class WakeList;

class Wake {
public:
    static constexpr int32_t kPairs = 20, kVertices = 2 * kPairs, kIndices = 6 * (kPairs - 1);

    Wake(GxRenderer* renderer, WorldScene* scene, WakeList* list, const double* x, const double* y, const double* height, const double* heading,
         double offset, double now, const bool* nearFlag, int32_t baseTexture, const SceneObject* vessel);
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    // False once the wake has faded out (the list then frees it).
    bool Update(double originX, double originY, double time, double step);
    void Render(bool nearOnly);
    void SetSolid(int32_t flag);
    // Stops the wake: it adds no more pairs and loses one each interval.
    void Reset() { active = false; }
    // The vessel is gone: the wake keeps its last position, counts as near and fades out.
    void VesselGone();
    void ReleaseTexture();

    const SceneObject* vessel;
    double offset, width = 0, interval = 2.0, innerSpread = 0, outerSpread = 1.0;
    int32_t pairs = 0;
    double lastSegmentTime, lastUpdateTime, originX = 0, originY = 0;
    bool active = true, firstUpdate = true, prefill = true, transparentWater = false;
    // The prefill lays the pairs over this much of the vessel's course (0: one interval a pair)
    // at this speed (metres a second).
    double prefillSeconds = 0, prefillSpeed = 4;
    int32_t baseTexture, currentTexture;
    TextureRef* texture = nullptr;
    GxColoredVertex port[kVertices], starboard[kVertices];
    GxPoint3 portSpread[kVertices], starboardSpread[kVertices];
    uint16_t portIndices[kIndices], starboardIndices[kIndices];

private:
    void HeadPair(GxPoint3* centre, GxPoint3* portOuter, GxPoint3* starboardOuter, double distance) const;
    void AddSegment();
    void Prefill();
    void Shrink();
    void UpdateHead(double time);
    void SetPairAlphas();
    bool Near() const { return !m_near || *m_near; }

    GxRenderer* m_renderer;
    WorldScene* m_scene;
    const double* m_x;
    const double* m_y;
    const double* m_height;
    const double* m_heading;
    const bool* m_near;
    // Where the wake stays once its vessel is gone.
    double m_kept[4] = {};
};

class WakeList final : public WakeModule {
public:
    static const char* const kTextureNames[5];

    explicit WakeList(WorldScene* scene) : m_scene(scene) {}
    ~WakeList() override { DeleteAll(); }

    Wake* CreateWake(GxRenderer* renderer, const double* x, const double* y, const double* height, const double* heading, double offset, double now,
                     const bool* nearFlag, int32_t baseTexture, const SceneObject* vessel);
    void UpdateAll(double originX, double originY, double time, double step) override;
    void RenderAll(GxRenderer* renderer, bool nearOnly) override;
    void SetAllSolid(bool solid) override;
    void ObjectRemoved(const SceneObject* object) override;
    void DeleteAll();
    bool Contains(const Wake* wake) const;
    size_t Count() const { return m_wakes.size(); }
    const std::vector<std::unique_ptr<Wake>>& Wakes() const { return m_wakes; }

    bool transparentWater = false;

private:
    WorldScene* m_scene;
    std::vector<std::unique_ptr<Wake>> m_wakes;
};
