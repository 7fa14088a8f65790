// The game's ViewRenderer: the stations' periscope and high-frequency sonar pictures drawn from the
// world view's scene, with the periscope's wash-over and water drops and its text read-outs.
// What it needs of the mission (own ship, platforms, map, clock, font) comes in one record.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"

class GxLayer3Base;
class TiledImage;
class WorldView;
struct SceneObject;
struct TextureRef;

// The own ship as the views need it.
struct ViewShip {
    SceneObject* object = nullptr;
    double x = 0, y = 0, z = 0, heading = 0;
    // The sonar head's offset from the own ship's reference point (z upward).
    double sonarHead[3] = {};
};

// A platform other than the own ship.
struct ViewEntity {
    int32_t id = 0;
    SceneObject* object = nullptr;
    double x = 0, y = 0, z = 0, heading = 0;
    const ObjectRecord* record = nullptr;
};

struct ViewRendererServices {
    GxLayer3Base* layer = nullptr;
    // The screen mode's size, which the overlay covers.
    int32_t screenWidth = 800, screenHeight = 600;
    std::function<bool(ViewShip*)> ownShip;
    std::function<std::vector<ViewEntity>()> entities;
    // The database identifier of the nearest platform of type mask 4 whose hull the line from the
    // own ship along the true bearing crosses; -1 when none.
    std::function<int32_t(double bearing)> platformOnBearing;
    std::function<void(double x, double y)> addMapMark;
    std::function<void(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha)> drawText;
    std::function<GxImage3*(int32_t x, int32_t y, int32_t width, int32_t height)> capture;
    // The host's current screen image after End3D.
    std::function<void(GxImage3*)> publishScreen;
    // The clock channel's time of day and frame step.
    std::function<void(double* timeOfDay, double* step)> clock;
    // 0..1
    std::function<double()> random;
};

class WorldViewRenderer final : public ViewRenderer {
public:
    static constexpr int32_t kMaxListed = 100, kMaxText = 255, kDrops = 6;

    WorldViewRenderer(WorldView* view, ViewRendererServices services);
    ~WorldViewRenderer() override;

    void Begin3D() override;
    GxImage3* End3D() override;
    void DrawText(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha) override;
    J3dModel* LoadModel(const char* name) override;
    void DrawModel(J3dModel* model) override;
    void DrawModelView(int32_t x, int32_t y, int32_t width, int32_t height, J3dModel* model, double dx, double dy, double dz,
                       double turn) override;
    void ReleaseModel(J3dModel* model) override;
    void RenderView(int32_t x, int32_t y, int32_t width, int32_t height, double bearing, double elevation, double fieldOfView, double dx,
                    double dy, double dz, bool showWorld, bool nightVision, bool showBearing, bool showMagnification, int32_t textX,
                    int32_t textY, uint32_t textColour) override;
    void CaptureBackground(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DrawBackdrop(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void RenderHFSonarView(int32_t x, int32_t y, int32_t width, int32_t height, float range, bool fixedCamera, int32_t flags) override;
    void PlotVisibleObjectsOnMap(double range) override;
    bool PickEntityAt(int32_t x, int32_t y, double maxDistance, double* distance) override;
    void GetObjectsInRange(double range, int32_t* count, ViewObjectRecord** list, int32_t flags) override;
    void CreateSurface(int32_t width, int32_t height, int32_t bits, int32_t kind) override;

    struct Drop {
        float x = 0, y = 0, depth = 0, startX = 0, startY = 0;
        double life = 0, remaining = 0;
        float halfSize = 0, fall = 0;
        int32_t alpha = 0;
    };
    // Exposed for tests: the wash-over's state and the drops.
    bool washActive = false;
    double washStart = 0;
    std::array<GxColoredVertex, 18> wash{};
    std::array<Drop, kDrops> drops{};
    // The platform the last PickEntityAt hit (0 when it hit none).
    int32_t pickedEntity = 0;
    // The palette the sonar view chose ("" until its first call).
    std::string sonarPalette;
    const TiledImage* Overlay() const { return m_overlay.get(); }
    // The sonar-view flag: mines and satellites are drawn larger while it is set.
    static bool SonarViewActive();

    void UpdateWash(double time, double step);
    void UpdateDrops(double step);

private:
    void ResetWash();
    void DrawWash(int32_t width, int32_t height);
    void DrawDrops(int32_t width, int32_t height);
    double Random() { return m_services.random ? m_services.random() : 0.5; }

    WorldView* m_view;
    ViewRendererServices m_services;
    std::unique_ptr<TiledImage> m_overlay;
    GxImage3* m_locked = nullptr;
    TextureRef* m_washTextures[5] = {};
    TextureRef* m_dropTexture = nullptr;
    int32_t m_washFrame = 0;
    double m_lastFrameChange = 0;
    bool m_palettePending = true;
    // While RenderView's read-out scene is open, text joins it.
    bool m_sceneOpen = false;
    std::vector<ViewObjectRecord> m_listed;
    std::vector<ObjectRecord> m_iceRecords;
};

// The one instance while the world view exists (host service 516 answers it).
bool CreateViewRenderer(ViewRendererServices services);
void DestroyViewRenderer();
ViewRenderer* GetViewRenderer();
