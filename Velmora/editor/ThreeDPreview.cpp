/*
 * Stands 3D models of the editor's platforms in a scene and draws it in a window that is either
 * small or as large as the screen. The constructor makes the world view and a bridge to its scene;
 * without the bridge no model can be added and nothing is rendered. AddModel gives a platform a
 * key, and the bridge's callback turns that key into model names through the database. RenderScene
 * copies the poses of the platforms from their bare pointers, so a platform must go through
 * RemoveModel before it is deleted. The EditorDocument methods at the end create the window, load
 * models on demand and swap it with the map.
 */
#include "Velmora/editor/ThreeDPreview.h"

#include <cmath>

#include "Pravel/GridView.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/MissionWorldView.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/EffectModules.h"
#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/SeaSurface.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldSceneBridge.h"
#include "Velmora/world3d/WorldView.h"
#include "dibutils/GxServices.h"

ThreeDPreview::ThreeDPreview(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                             SolutionManager* terrain, const GameDatabase* database)
    : EntViewControl(parent, name, x, y, w, h, id), m_database(database)
{
    GxLayer3Base* gx = GetGraphicsContext();
    GxRenderer* renderer = gx ? gx->Renderer() : nullptr;
    // A mission's world view cannot be alive here: the editor screen is shown alone.
    if (!renderer || GetWorldView())
        return;
    WorldViewServices s = GameWorldViewServices(*gx, 1);
    if (terrain) {
        // Both lambdas hold the bare terrain pointer, so the terrain manager must outlive the
        // world view that uses them.
        s.terrain = [terrain](double px, double py, bool detail, double* elevation, double* ice, int32_t* type, double* iceHeight) {
            return terrain->GetTerrainAt(px, py, detail ? 1 : 0, elevation, ice, type, iceHeight);
        };
        s.ground = [terrain](double px, double py) { return terrain->GetGroundHeight(px, py); };
    }
    if (!CreateWorldView(s))
        return;
    WorldScene* scene = GetWorldView()->Scene();
    if (terrain)
        terrain->SetCellSize(scene->GetSeaFloorCellSize());
    ApplyGraphicsSettingsToWorld();
    scene->passFlags = FlagsFor(g_config.Want3DClouds, g_config.WaterParticles);
    // The callback works from the key alone: an unknown key, a missing database or an entity
    // without a model record gives a look without model names. It captures this, so the bridge
    // must not outlive the window.
    m_bridge = std::make_unique<WorldSceneBridge>(scene, [this](int32_t key) {
        SceneLook look;
        auto it = m_entityOfKey.find(key);
        if (it == m_entityOfKey.end() || !m_database)
            return look;
        const ObjectRecord* object = GetEntityObjectRecord(*m_database, it->second);
        const Model3DRecord* model = object ? m_database->Get3DRecord(object->model3d) : nullptr;
        if (model) {
            // The look's order runs against the record's: the first model goes to index 2 and the
            // third to index 0.
            look.models[2] = ModelMemberName(model->model, kTagNameWidth);
            look.models[1] = ModelMemberName(model->secondModel, kTagNameWidth);
            look.models[0] = ModelMemberName(model->thirdModel, kTagNameWidth);
            look.surfaceNodes = ModelComponentNames(*model, 3);
            look.swingNodes = ModelComponentNames(*model, 4);
            look.rockNodes = ModelComponentNames(*model, 5);
        }
        // The size is half the object's length, so a length of 100 gives 50; without a positive
        // length the look keeps its default.
        if (object && object->length > 0)
            look.size = object->length / 2;
        return look;
    });
}

ThreeDPreview::~ThreeDPreview()
{
    Conceal();
    // The bridge takes its objects out of the scene, so it goes before the world view.
    m_bridge.reset();
    if (GetWorldView())
        DestroyWorldView();
}

WorldScene* ThreeDPreview::GetWorldScene() const
{
    WorldView* view = GetWorldView();
    // Without a bridge the answer is null even if a world view exists, so a view this window did
    // not set up is left alone.
    return m_bridge && view ? view->Scene() : nullptr;
}

int32_t ThreeDPreview::SceneFlags() const
{
    WorldScene* scene = GetWorldScene();
    return scene ? scene->passFlags : 0;
}

int32_t ThreeDPreview::DrawWindow(GxImage3* surface)
{
    if (GxLayer3Base* gx = GetGraphicsContext()) {
        GxRect r{};
        GetWindowRect(this, &r);
        // SetColor hands back the colour in use before, which is restored after the fill so that
        // later drawing is not affected.
        const uint32_t old = gx->SetColor(0);
        gx->FillRectangle(surface, r.left, r.top, r.right, r.bottom);
        gx->SetColor(old);
    }
    return 1;
}

void ThreeDPreview::Draw(int32_t force)
{
    EntViewControl::Draw(force);
}

void ThreeDPreview::MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h)
{
    EntViewControl::MoveWindow(x, y, w, h);
    if (WorldView* view = m_bridge ? GetWorldView() : nullptr)
        view->SetViewport(x, y, w, h);
}

void ThreeDPreview::RenderScene()
{
    WorldScene* scene = GetWorldScene();
    if (!scene)
        return;
    // The models follow their platforms on the map.
    for (auto& [platform, model] : m_models)
        m_bridge->SetTransform(model.handle, platform->pose);
    // The flags are saved because the underwater flag may hold for this one pass only; SceneFlags
    // would otherwise report it afterwards. With clouds and particles on, 0x3D becomes 0xBD for
    // the pass and then 0x3D again.
    const int32_t kept = scene->passFlags;
    scene->SetLayer(0);
    GxRect r{};
    GetWindowRect(this, &r);
    // The rectangle holds edges while the viewport wants a size: left 495 and right 775 give a
    // width of 280.
    GetWorldView()->SetViewport(r.left, r.top, r.right - r.left, r.bottom - r.top);
    scene->Update(kTimeOfDay, kStep);
    if (scene->GetCamera() && scene->GetCamera()->z < 0)
        scene->passFlags |= kUnderwaterFlag;
    scene->Render(kTimeOfDay, kStep, false, 0, 3);
    scene->passFlags = kept;
}

// Either lookup may fail, for the entity's object record or for its 3D record, and both failures
// give an empty name, which AddModel takes as "no model".
std::string ThreeDPreview::ModelNameOf(const GameDatabase& database, int32_t entity)
{
    const ObjectRecord* object = GetEntityObjectRecord(database, entity);
    const Model3DRecord* model = object ? database.Get3DRecord(object->model3d) : nullptr;
    return model ? ModelMemberName(model->model, kTagNameWidth) : std::string();
}

bool ThreeDPreview::AddModel(EditorPlatform* platform)
{
    if (!platform || !m_bridge)
        return false;
    if (HasModel(platform))
        return true;
    // The name is also empty when there is no database, so past this check m_database can be
    // dereferenced.
    if (ModelName(platform->entity).empty())
        return false;
    // Keys count up from 1 and are not handed out again, even when adding the object fails.
    const int32_t key = m_nextKey++;
    // The entity is entered before AddObject, so that the look callback can already resolve the
    // key; a failed add takes the entry out again.
    m_entityOfKey[key] = platform->entity;
    // The scene draws an object in the passes of its kind, as the mission's scene sorts them.
    static const int32_t kKindMasks[14] = {0, 32, 16, 4, 4, 8, 8, 32, 32, 4, 4, 4, 16, 0};
    const ObjectRecord* object = GetEntityObjectRecord(*m_database, platform->entity);
    const int32_t kind = object ? object->category : 0;
    Model model;
    // A category outside 0 to 13, or a missing record, gets mask 0; category 1 gets 32 and
    // category 2 gets 16. A handle of 0 means that no object was made.
    model.handle = m_bridge->AddObject(key, kind >= 0 && kind < 14 ? kKindMasks[kind] : 0);
    if (!model.handle) {
        m_entityOfKey.erase(key);
        return false;
    }
    // The pose is brought up to date first, since SetTransform is given whatever the platform
    // holds.
    platform->UpdatePose();
    m_bridge->SetTransform(model.handle, platform->pose);
    m_models[platform] = model;
    return true;
}

void ThreeDPreview::Follow(EditorPlatform* platform)
{
    WorldScene* scene = GetWorldScene();
    auto it = m_models.find(platform);
    // A platform without a model leaves the camera on its present target.
    if (scene && it != m_models.end())
        scene->SetCameraTarget(m_bridge->Find(it->second.handle));
}

void ThreeDPreview::RemoveModel(EditorPlatform* platform)
{
    auto it = m_models.find(platform);
    // An entry found here proves that the bridge exists, as only AddModel makes entries and it
    // refuses to without one.
    if (it == m_models.end())
        return;
    WorldScene* scene = GetWorldScene();
    // The camera lets go of the object before it is removed; otherwise the scene would keep a
    // target that is no longer there.
    if (scene && scene->GetCameraTarget() == m_bridge->Find(it->second.handle))
        scene->SetCameraTarget(nullptr);
    m_bridge->RemoveObject(it->second.handle);
    m_models.erase(it);
}

void EditorDocument::CreatePreview(BaseWindow* screen)
{
    int32_t x = ThreeDPreview::kX, y = ThreeDPreview::kY, w = ThreeDPreview::kWidth, h = ThreeDPreview::kHeight;
    // Position and size are scaled as two separate pairs, here and in ShowPreview, which must
    // bring the window back to the same place.
    ScaleToScreen(&x, &y, nullptr);
    ScaleToScreen(&w, &h, nullptr);
    preview = new ThreeDPreview(screen, "ThreeD", x, y, w, h, 0, m_services.solution, m_services.database);
    screen->AddChild(preview);
    preview->Conceal();
}

bool EditorDocument::LoadPreviewModel(EditorPlatform* platform)
{
    if (!preview || !platform)
        return false;
    if (!preview->HasModel(platform))
        CreatePreviewModel(platform);
    preview->Follow(platform);
    // The window is revealed even when no model could be made; the result tells the caller, and
    // ShowPreview conceals it again.
    preview->Reveal();
    return preview->HasModel(platform);
}

void EditorDocument::CreatePreviewModel(EditorPlatform* platform)
{
    if (preview)
        preview->AddModel(platform);
}

void EditorDocument::ReleasePreviewModel(EditorPlatform* platform)
{
    if (preview)
        preview->RemoveModel(platform);
}

// Showing needs a selected platform with a model and spreads the preview over the whole screen in
// place of the map. A failure returns before the map is concealed, so the map stays as it was.
// Hiding undoes the move and reveals the map.
bool EditorDocument::ShowPreview(bool show)
{
    if (!preview)
        return false;
    if (show) {
        // The kind is checked before the static_cast, which would not notice a selection of
        // another type.
        auto* platform = selection && selection->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(selection) : nullptr;
        if (!platform || !LoadPreviewModel(platform)) {
            preview->Conceal();
            ShowMessage(1039, 359, kEditorIconError);
            return false;
        }
        if (m_map)
            m_map->Conceal();
        GxLayer3Base* gx = GetGraphicsContext();
        // Width and height fall back separately, to 800 and 600, when there is no graphics context
        // or it reports no positive size.
        const int32_t w = gx && gx->ScreenWidth() > 0 ? gx->ScreenWidth() : 800, h = gx && gx->ScreenHeight() > 0 ? gx->ScreenHeight() : 600;
        preview->MoveWindow(0, 0, w, h);
        preview->Reveal();
        preview->InvalidateTree();
        return true;
    }
    int32_t x = ThreeDPreview::kX, y = ThreeDPreview::kY, w = ThreeDPreview::kWidth, h = ThreeDPreview::kHeight;
    ScaleToScreen(&x, &y, nullptr);
    ScaleToScreen(&w, &h, nullptr);
    preview->MoveWindow(x, y, w, h);
    preview->Conceal();
    if (m_map)
        m_map->Reveal();
    return true;
}
