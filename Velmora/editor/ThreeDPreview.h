// The editor's 3D preview ("ThreeD"): an entity-view window over the one world view, which it
// makes and ends, so the world view lives as long as the editor screen. Platforms' models stand
// in its scene at their map positions; the scene is drawn at a fixed 11:00.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Velmora/command/EntViewWindow.h"

class EditorPlatform;
class GameDatabase;
class SolutionManager;
class WorldScene;
class WorldSceneBridge;

class ThreeDPreview : public EntViewControl {
public:
    static constexpr int32_t kX = 495, kY = 130, kWidth = 280, kHeight = 365;
    static constexpr double kTimeOfDay = 39600.0, kStep = 0.05;
    // The scene's flags before the graphics options add clouds (0x01) and water particles (0x20).
    static constexpr int32_t kBaseFlags = 0x1C, kUnderwaterFlag = 0x80;

    // The terrain queries go to the editor's terrain manager, whose cell size becomes the sea floor's.
    ThreeDPreview(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                  SolutionManager* terrain, const GameDatabase* database);
    ~ThreeDPreview() override;

    int32_t DrawWindow(GxImage3* surface) override;
    void Draw(int32_t force) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void RenderScene() override;

    // Null when the world view could not be made (no 3D device).
    WorldScene* GetWorldScene() const;
    // The flags the scene was given at creation (the drawing adds the underwater flag for a pass).
    int32_t SceneFlags() const;

    // A platform's model: made once (false when its entity has no model), followed by the camera,
    // taken out again.
    bool HasModel(const EditorPlatform* platform) const { return m_models.count(platform) != 0; }
    bool AddModel(EditorPlatform* platform);
    void Follow(EditorPlatform* platform);
    void RemoveModel(EditorPlatform* platform);
    // The model's name of a platform's entity, "" without one.
    std::string ModelName(int32_t entity) const { return m_database ? ModelNameOf(*m_database, entity) : std::string(); }
    static std::string ModelNameOf(const GameDatabase& database, int32_t entity);
    static int32_t FlagsFor(bool clouds, bool waterParticles) { return kBaseFlags | (clouds ? 0x01 : 0) | (waterParticles ? 0x20 : 0); }

private:
    const GameDatabase* m_database;
    std::unique_ptr<WorldSceneBridge> m_bridge;
    struct Model {
        int32_t handle = 0;
        double pose[7] = {};
    };
    std::map<const EditorPlatform*, Model> m_models;
    std::map<int32_t, const EditorPlatform*> m_byHandle;
    int32_t m_nextKey = 1;
    std::map<int32_t, int32_t> m_entityOfKey;
};
