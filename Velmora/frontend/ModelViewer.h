// The reference book's 3D tab: the entry's model turning slowly in a control of its own, turned by
// a drag or Ctrl and the arrows, brought closer by Ctrl-drag, Ctrl "+"/"-" or the wheel.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

class GameDatabase;
class J3dModel;
class StaticText;

// The viewer's camera as plain numbers, so that the rules hold without a renderer.
struct ModelViewerCamera {
    static constexpr float kNearest = 1.5f;
    float pitch = 0, yaw = 0;
    float radius = 0; // as the model gives it; 0, negative or NaN counts as kNearest
    float zoom = 0;   // metres added to the distance, never below 0

    float Radius() const;
    float Distance() const { return Radius() + zoom; }
    // A drag of (dx, dy) pixels, previous minus current: up tilts, sideways turns; with Ctrl it zooms.
    void Drag(int32_t dx, int32_t dy, bool ctrl);
    void Wheel(int32_t delta);
    void AddZoom(float metres);
};

class ModelViewer : public BaseWidget {
public:
    static constexpr int32_t kNoModelText = 1453;

    ModelViewer(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    ~ModelViewer() override;

    void Draw(int32_t force) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void WMMouseWheel(uintptr_t wParam, intptr_t lParam) override;
    void Reveal() override;

    // The model of a database name's 3D record; null or a name without one shows text 1453.
    void SetModel(const char* databaseName);
    bool HasModel() const { return model != nullptr; }
    bool NoModelShown() const;
    // What the no-model label says.
    const char* NoModelText() const;
    void RenderModel();

    ModelViewerCamera camera;
    bool autoRotate = false;
    int64_t lastTick = 0;
    bool drawFlag = false;
    bool dragging = false, firstMove = false;
    int32_t lastX = 0, lastY = 0;
    std::string modelName; // the 3D record's model, for the tools
    // Where the names are looked up (the front end's database when null).
    const GameDatabase* database = nullptr;
    // Ctrl as a drag or key sees it; the toolkit's key state when null.
    bool (*ctrlHeld)() = nullptr;

private:
    bool Ctrl() const;
    J3dModel* model = nullptr;
    StaticText* noModel = nullptr;
    GxImage3* captured = nullptr;
};
