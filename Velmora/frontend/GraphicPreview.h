// The 3D tab's live picture: a surface ship and a submarine over a made-up sea floor, drawn by the
// game's own world scene under the tab's copy of the Graphics settings, so that the player sees
// what each switch does before keeping it. Its underwater, storm and night switches are never
// stored.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Velmora/world3d/WorldModules.h"

class GxRenderer;
class WorldScene;
struct ConfigRecord;
struct SceneObject;

struct GraphicPreviewServices {
    GxRenderer* renderer = nullptr;
    // The picture's rectangle on the screen.
    int32_t x = 0, y = 0, width = 300, height = 245;
    std::string dataFolder;
    // The scene's sea floor, sea surface and effects (none: a bare scene).
    WorldModuleMakers makers;
    TerrainQuery terrain;
    GroundHeightQuery ground;
    bool bumpCapable = false;
};

class GraphicPreview {
public:
    static constexpr int64_t kRateWindow = 1000; // milliseconds of the frame-rate label

    GraphicPreview(const GraphicPreviewServices& services, const ConfigRecord& block, bool underwater, bool night, bool storm,
                   int64_t nowMs);
    ~GraphicPreview();
    GraphicPreview(const GraphicPreview&) = delete;
    GraphicPreview& operator=(const GraphicPreview&) = delete;

    // The tab's settings as they stand now; a changed bump-mapping choice picks the time again.
    void Apply(const ConfigRecord& block);
    void SetUnderwater(bool on) { m_underwater = on; }
    void SetNight(bool on);
    void SetStorm(bool on);
    // "+" and "-": an hour on or back.
    void ShiftClock(double seconds) { m_clock += seconds; }
    // Starts the clock again from now, as after frames that were not drawn.
    void Resume(int64_t nowMs) { m_lastTick = nowMs; }
    // Draws one frame at nowMs; answers the frames drawn in the last second once a second has
    // passed, else -1.
    int32_t Frame(int64_t nowMs);

    WorldScene& Scene() { return *m_scene; }
    double Clock() const { return m_clock; }
    int32_t WaterAnimation() const { return m_waterAnimation; }
    const SceneObject* Ship() const { return m_ship; }
    const SceneObject* Submarine() const { return m_submarine; }

private:
    void PickTime();
    GraphicPreviewServices m_services;
    std::unique_ptr<WorldScene> m_scene;
    double m_shipBlock[7] = {60100, 48100, 0, 0, 0, 0, 0};
    double m_submarineBlock[7] = {60000, 47910, -60, 310, 0, 0, 0};
    SceneObject* m_ship = nullptr;
    SceneObject* m_submarine = nullptr;
    double m_clock = 0;
    int64_t m_lastTick = 0;
    int32_t m_frames = 0;
    int64_t m_accumulated = 0;
    int32_t m_waterAnimation = 0;
    bool m_underwater, m_night, m_storm = false, m_embm = false;
};
