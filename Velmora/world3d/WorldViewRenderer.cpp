// The stations' view renderer over the world view's scene.
#include "Velmora/world3d/WorldViewRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRenderState.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/TiledImage.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"

namespace {

// Draws the mission's shared 3D scene into a station's rectangle and answers questions about what
// that scene shows. The periscope and sonar views each take over the one scene and its camera:
// they save the settings they change, render between Begin3D and End3D, which give up and retake
// the layer's screen lock, and then put the settings back. DrawBackdrop has to supply the
// station's picture beforehand, since RenderView draws its water effects, read-outs and overlay
// only when one is there. The remaining methods pick, list or map objects using the entity list,
// the ice field and the camera.
constexpr double kViewRadians = 0.017453292519943295;
constexpr uint32_t kPeriscopeClear = 0xFF001818;
// Vertices per row; the bottom row starts at this index in the wash array, and WashIndices has the
// same 9 built into its offsets.
constexpr int32_t kWashColumns = 9;
std::unique_ptr<WorldViewRenderer> g_viewRenderer;
// Raised only round the render call in RenderHFSonarView, so SonarViewActive answers true just
// while a sonar picture is being drawn.
bool g_sonarView = false;

// The wash-over strip: 8 quads between a top row (0..8) and a bottom row (9..17).
const std::array<uint16_t, 48>& WashIndices()
{
    // Built once, on first use. Quad k becomes the triangles k, k+10, k+9 and k, k+1, k+10: quad 0
    // gives 0, 10, 9 and 0, 1, 10, and quad 7 reaches the last vertex, 17.
    static const std::array<uint16_t, 48> indices = [] {
        std::array<uint16_t, 48> a{};
        for (uint16_t k = 0; k < 8; ++k) {
            const uint16_t q[6] = {k, static_cast<uint16_t>(k + 10), static_cast<uint16_t>(k + 9), k, static_cast<uint16_t>(k + 1),
                                   static_cast<uint16_t>(k + 10)};
            std::copy(q, q + 6, a.begin() + k * 6);
        }
        return a;
    }();
    return indices;
}

// A station calls while its own archive is the renderer's texture source (its art lives there),
// but the world's models and the views' bitmaps lie in the graphics folder's "3d" archive, where
// the models themselves are read: what loads while a station's view is made reads from there, or
// a model draws in its bare material grey. The cache keeps a texture that was not found, so one
// miss would grey every later model with that texture too.
class WorldTextureSource {
public:
    // The device stays null without a layer or when the renderer is not the D3D8 one; constructor
    // and destructor then both do nothing.
    WorldTextureSource(GxRenderer* r, GxLayer3Base* layer) : m_device(layer ? dynamic_cast<GxRendererD3D8*>(r) : nullptr)
    {
        if (!m_device)
            return;
        // The exchange sets the new name and keeps the old one in a single step, ready for the
        // destructor to put back.
        m_archive = std::exchange(m_device->archiveName, "3d");
        m_folder = std::exchange(m_device->folderName, layer->Services().graphicsFolder);
    }
    ~WorldTextureSource()
    {
        if (!m_device)
            return;
        m_device->archiveName = std::move(m_archive);
        m_device->folderName = std::move(m_folder);
    }
    // A copy would restore the names a second time, at the end of its own life, so copying is
    // ruled out.
    WorldTextureSource(const WorldTextureSource&) = delete;
    WorldTextureSource& operator=(const WorldTextureSource&) = delete;

private:
    GxRendererD3D8* m_device;
    std::string m_archive, m_folder;
};

} // namespace

WorldViewRenderer::WorldViewRenderer(WorldView* view, ViewRendererServices services) : m_view(view), m_services(std::move(services))
{
    GxRenderer* r = m_view ? m_view->Renderer() : nullptr;
    if (r) {
        // Loads washover1 to washover5 into slots 0 to 4, the range m_washFrame cycles through.
        for (int32_t i = 0; i < 5; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "washover%d", i + 1);
            m_washTextures[i] = r->GetTexture(name, 37);
        }
        m_dropTexture = r->GetTexture("waterDrop", 37);
    }
    ResetWash();
}

WorldViewRenderer::~WorldViewRenderer()
{
    if (capturedImage && m_services.layer)
        m_services.layer->FreeImage(capturedImage);
    capturedImage = nullptr;
    if (m_overlay)
        m_overlay->Release();
    m_overlay.reset();
    // The textures go back through the world view's renderer, so the world view must outlive this
    // object.
    if (GxRenderer* r = m_view ? m_view->Renderer() : nullptr) {
        for (TextureRef* t : m_washTextures)
            if (t)
                r->ReleaseTexture(t);
        if (m_dropTexture)
            r->ReleaseTexture(m_dropTexture);
    }
}

bool WorldViewRenderer::SonarViewActive() { return g_sonarView; }

void WorldViewRenderer::Begin3D()
{
    if (m_services.layer)
        m_services.layer->UnlockScreen();
    // The pointer from the last lock is worthless once the screen is unlocked, so it is dropped
    // until End3D takes a new one.
    m_locked = nullptr;
}

GxImage3* WorldViewRenderer::End3D()
{
    m_locked = m_services.layer ? m_services.layer->LockScreen() : nullptr;
    // The lock can return a different image from before, so the new pointer is handed on each
    // time; without a layer the receiver gets null.
    if (m_services.publishScreen)
        m_services.publishScreen(m_locked);
    return m_locked;
}

void WorldViewRenderer::DrawText(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alpha)
{
    if (!text || !m_services.drawText)
        return;
    // A station's text is cut rather than trusted to end.
    char copy[kMaxText + 1];
    // Reads at most kMaxText characters, which leaves the last byte of the buffer for the
    // terminator written below.
    const size_t length = strnlen(text, kMaxText);
    std::memcpy(copy, text, length);
    copy[length] = 0;
    // The device draws only inside a scene: text a station writes after its own view has ended
    // (the stadimeter's label over its silhouette) gets a scene of its own.
    GxRenderer* r = m_view ? m_view->Renderer() : nullptr;
    // RenderView sets m_sceneOpen round its own read-outs, so those join the open scene instead of
    // starting a second one inside it.
    const bool ownScene = r && !m_sceneOpen;
    if (ownScene)
        r->BeginScene();
    m_services.drawText(x, y, copy, colour, std::clamp(alpha, 0, 255));
    if (ownScene)
        r->EndScene();
}

J3dModel* WorldViewRenderer::LoadModel(const char* name)
{
    GxRenderer* r = m_view ? m_view->Renderer() : nullptr;
    if (!name || !r)
        return nullptr;
    // Lives until the model has been fetched, so the textures asked for during loading are looked
    // up in the 3d archive as well.
    const WorldTextureSource source(r, m_services.layer);
    return GetModel(ModelMemberName(name, 255).c_str(), r);
}

void WorldViewRenderer::DrawModel(J3dModel* model)
{
    if (model)
        model->Draw(false, false, true, false, nullptr);
}

void WorldViewRenderer::DrawModelView(int32_t x, int32_t y, int32_t width, int32_t height, J3dModel* model, double dx, double dy,
                                      double dz, double turn)
{
    GxRenderer* r = m_view ? m_view->Renderer() : nullptr;
    if (!r || width <= 0 || height <= 0)
        return;
    // A grey key light from above and behind the eye, a faint blue fill from below.
    GxLight key{};
    key.type = 3;
    const float keyDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f}, keySpecular[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    std::copy(keyDiffuse, keyDiffuse + 4, key.diffuse);
    std::copy(keySpecular, keySpecular + 4, key.specular);
    key.direction[1] = -0.707f, key.direction[2] = 0.707f;
    key.attenuation0 = 0.1f, key.attenuation2 = 0.0001f;
    GxLight fill{};
    fill.type = 3;
    const float fillDiffuse[4] = {0.32f, 0.32f, 0.5f, 1.0f}, fillSpecular[4] = {0.15f, 0.15f, 0.25f, 1.0f};
    std::copy(fillDiffuse, fillDiffuse + 4, fill.diffuse);
    std::copy(fillSpecular, fillSpecular + 4, fill.specular);
    fill.ambient[3] = 1.0f;
    fill.direction[1] = 1.0f;
    r->SetViewport(x, y, width, height);
    // Drawn now, with this view: a batch would be drawn later with the scene's camera.
    r->SetBatchMode(0);
    r->SetTextureBatching(0);
    r->BeginScene();
    // The renderer clears with whatever colour is set at that moment, so the colour has to be
    // assigned before Clear.
    r->clearColour = 0xFF000000;
    r->Clear(3);
    r->SetBlendMode(2);
    r->Idle();
    // 1.0471976 radians is a 60 degree field of view.
    r->SetPerspective(1.0471976f, static_cast<float>(width) / static_cast<float>(height), 1.0f, 5000.0f);
    // The eye stands off the model rather than the model off the eye: the world matrix stays the
    // model's own turn.
    r->SetCameraView(static_cast<float>(-dx), static_cast<float>(-dy), static_cast<float>(-dz), 0, 0, 0);
    r->MatrixMode(0);
    r->SetLight(0, &key);
    r->SetLight(1, &fill);
    r->SetLighting(1);
    // With no model, or an offset or turn that is not finite, the rectangle is just cleared to
    // black; the scene is still closed below.
    if (model && std::isfinite(dx) && std::isfinite(dy) && std::isfinite(dz) && std::isfinite(turn)) {
        r->PushIdentity();
        // The turn arrives in degrees. It sits on its own pushed matrix, so it is gone again once
        // the model is drawn.
        r->RotateY(static_cast<float>(turn * kViewRadians));
        DrawModel(model);
        r->PopMatrix();
    }
    r->EndScene();
}

void WorldViewRenderer::ReleaseModel(J3dModel* model)
{
    if (model)
        ::ReleaseModel(model);
}

void WorldViewRenderer::ResetWash()
{
    // Lays the strip flat across the view: x runs from -1 to 1 and u from 0 to 3, so column 2 gets
    // x = -0.5 and u = 0.75. The top row starts with alpha 0 and the bottom row with alpha 0xC8,
    // or 200, the value UpdateWash fades from.
    for (int32_t k = 0; k < kWashColumns; ++k) {
        const float x = (static_cast<float>(k) * 0.125f - 0.5f) * 2.0f, u = static_cast<float>(k) * 0.375f;
        wash[static_cast<size_t>(k)] = {x, 0.5f, 0.0f, 0x0000FFFF, 0, u, 1.0f};
        wash[static_cast<size_t>(k + kWashColumns)] = {x, -0.5f, 0.0f, 0xC800FFFF, 0, u, 0.0f};
    }
}

void WorldViewRenderer::UpdateWash(double time, double step)
{
    if (!washActive)
        return;
    const double e = time - washStart;
    // The wash lasts 6 units of the clock. Clearing the flag lets the drops show again and lets
    // RenderView start another wash.
    if (e > 6.0) {
        washActive = false;
        return;
    }
    for (int32_t k = 0; k < kWashColumns; ++k) {
        GxColoredVertex& v = wash[static_cast<size_t>(k)];
        // The random term makes the columns sink at different rates, which gives the strip a
        // ragged upper edge. Each stops at -0.5, level with the bottom row, where the strip has no
        // height left.
        v.y = std::max(-0.5f, v.y - static_cast<float>((1.0 + Random()) * step / 6.0));
        GxColoredVertex& b = wash[static_cast<size_t>(k + kWashColumns)];
        b.v = static_cast<float>(e / 24.0);
        // The bottom row fades evenly over the wash: halfway, at e = 3, alpha is 0.5 * 200 = 100
        // and v is 3 / 24 = 0.125.
        const uint32_t alpha = static_cast<uint32_t>(std::clamp((1.0 - e / 6.0) * 200.0, 0.0, 255.0));
        b.diffuse = (alpha << 24) | 0x00FFFF;
    }
    // Moves on one texture at most once per 0.05 of the clock, however often the view is drawn,
    // and returns to the first after the fifth.
    if (time - m_lastFrameChange >= 0.05) {
        m_washFrame = (m_washFrame + 1) % 5;
        m_lastFrameChange = time;
    }
}

void WorldViewRenderer::UpdateDrops(double step)
{
    // A drop with time remaining is in flight; one at zero is idle and waits for a random start.
    for (Drop& d : drops) {
        if (d.remaining > 0) {
            d.remaining -= step;
            if (d.remaining < 0) {
                d.remaining = 0;
                continue;
            }
            // The share of life left, running from 1 down to 0. The first 40 percent of the life
            // brings the drop up to the glass, the rest lets it run down.
            const double f = d.remaining / d.life;
            if (f > 0.6) {
                // Rescales the approach to run from 1 to 0. At f = 0.8 it is 0.5: depth is 15, y
                // lies 2 below startY and alpha is 16. At its end depth is 5 and y is startY,
                // where the second phase takes over.
                const double d2 = (f - 0.6) * 2.5;
                d.depth = static_cast<float>(d2 * 20.0 + 5.0);
                d.y = static_cast<float>(d.startY - d2 * d2 * 8.0);
                d.alpha = static_cast<int32_t>((1.0 - d2) * 32.0);
            } else {
                d.depth = 5;
                d.halfSize += static_cast<float>(step * 0.05);
                // The fall speed itself grows with each step, so the drop runs down faster and
                // faster while it spreads.
                d.fall += static_cast<float>(step * 0.05);
                d.y -= d.fall;
                // Since 0.6 * 1.666 is about 1, the fade picks up close to the alpha 32 where the
                // approach ended and reaches 0 with the drop's life.
                d.alpha = static_cast<int32_t>(f * 1.666 * 32.0);
            }
        } else if (Random() * 1000.0 < 5.0) {
            // The constant 0.5 keeps life above zero, which the division by d.life relies on.
            d.life = d.remaining = 0.5 + 1.5 * Random();
            d.startX = static_cast<float>(5.0 * Random() - 2.5);
            d.startY = static_cast<float>(5.0 * Random() - 2.5);
            d.depth = 5;
            d.x = d.startX, d.y = d.startY;
            d.halfSize = static_cast<float>(0.1 + 0.3 * Random());
            d.fall = 0;
            d.alpha = 0;
        }
    }
}

void WorldViewRenderer::DrawWash(int32_t width, int32_t height)
{
    GxRenderer& r = *m_view->Renderer();
    // The larger of height and 1 is used so that an empty rectangle does not divide by zero.
    r.SetPerspective(static_cast<float>(M_PI / 4), static_cast<float>(width) / static_cast<float>(std::max(height, 1)), 1, 100);
    r.SetCameraView(0, 0, 0, 0, 0, 0);
    r.MatrixMode(0);
    r.PushIdentity();
    r.Translate(0, 0, 1);
    // What is pushed from here on is popped in reverse order below, so the blend, clamp and
    // texture settings do not leak into the overlay and text drawn next.
    r.PushRenderState();
    r.PushTextureStages();
    r.SetAlphaBlend(1);
    r.SetTextureClamp(0);
    r.PushTexture(m_washTextures[m_washFrame], 0);
    r.DrawColoredMesh(wash.data(), static_cast<int32_t>(wash.size()), WashIndices().data(), static_cast<int32_t>(WashIndices().size()), 0, 0);
    r.PopTexture(0);
    r.PopTextureStages();
    r.PopRenderState();
    r.PopMatrix();
}

void WorldViewRenderer::DrawDrops(int32_t width, int32_t height)
{
    // The wash stands in for the drops while it runs. UpdateDrops goes on meanwhile, so the drops
    // are already in mid-life when they return.
    if (washActive)
        return;
    GxRenderer& r = *m_view->Renderer();
    r.SetPerspective(static_cast<float>(M_PI / 4), static_cast<float>(width) / static_cast<float>(std::max(height, 1)), 1, 100);
    r.SetCameraView(0, 0, 0, 0, 0, 0);
    r.MatrixMode(0);
    r.PushIdentity();
    r.PushRenderState();
    r.SetAlphaBlend(1);
    // The world's depth values are still in the buffer; with test and write off, they cannot hide
    // the drops and the drops leave no depth behind.
    r.SetZWrite(0);
    r.SetZTest(0);
    r.PushTexture(m_dropTexture, 0);
    for (const Drop& d : drops)
        if (d.remaining > 0)
            r.DrawSquare(d.x, d.y, d.depth, 0, 0, 0, d.halfSize, (static_cast<uint32_t>(std::clamp(d.alpha, 0, 255)) << 24) + 0xFFFFFF);
    r.PopTexture(0);
    r.PopRenderState();
    r.PopMatrix();
}

void WorldViewRenderer::RenderView(int32_t x, int32_t y, int32_t width, int32_t height, double bearingIn, double elevation, double fov,
                                   double dx, double dy, double dz, bool showWorld, bool nightVision, bool showBearing,
                                   bool showMagnification, int32_t textX, int32_t textY, uint32_t textColour)
{
    WorldScene* scene = m_view ? m_view->Scene() : nullptr;
    // Written as !(fov > 0) so that a NaN is refused too; the magnification read-out later divides
    // by fov.
    if (!scene || !(fov > 0) || !std::isfinite(bearingIn) || !std::isfinite(elevation))
        return;
    GxRenderer& r = *m_view->Renderer();
    // Only the world's part: the read-outs and the station's picture over it are the station's.
    std::optional<WorldTextureSource> source(std::in_place, &r, m_services.layer);
    ViewShip ship;
    const bool haveShip = m_services.ownShip && m_services.ownShip(&ship);
    double timeOfDay = 0, step = 0;
    if (m_services.clock)
        m_services.clock(&timeOfDay, &step);
    Camera& camera = *scene->GetCamera();
    camera.FollowObject(haveShip ? ship.object : nullptr);
    // The camera is shared with the other views, so its mode is noted here and put back on the
    // last line.
    const int32_t savedMode = camera.mode;
    camera.SetMode(7);
    camera.SetMountOffsets(dx, dy, dz, bearingIn, elevation, 0);
    m_view->SetViewport(x, y, width, height);
    // Goes to the scene directly and so passes by the 0.25 throttle in WorldView::Update; the
    // picture would otherwise lag behind the moving view.
    if (showWorld)
        scene->Update(timeOfDay, step);
    Begin3D();
    const float savedFov = scene->fieldOfView;
    scene->fieldOfView = static_cast<float>(fov);
    scene->SetLayer(0);
    // 63 and 62 differ only in bit 0, which here carries the 3D clouds option.
    scene->passFlags = m_view->Options().want3DClouds ? 63 : 62;
    if (showWorld) {
        if (nightVision)
            scene->passFlags |= WorldScene::kNightVision;
        scene->SetFullDetail(true, 0);
        // The own ship is held at a fixed detail level for this render only; the block after
        // Render lifts it, so other views choose the level themselves.
        if (ship.object)
            ship.object->detailForced = true, ship.object->forcedLevel = 1;
        // The nearer plane is for this render alone and is restored straight after it.
        const float savedNear = scene->nearPlane;
        scene->nearPlane = 1.0f;
        scene->Render(timeOfDay, step, true, kPeriscopeClear, 3);
        scene->nearPlane = savedNear;
        scene->SetFullDetail(false, 0);
        if (ship.object) {
            ship.object->detailForced = false, ship.object->forcedLevel = 0;
            ship.object->hidden = false;
        }
    }
    scene->fieldOfView = savedFov;
    source.reset();
    if (m_overlay) {
        r.BeginScene();
        // Tells DrawText that a scene is already open; it is cleared again just before EndScene.
        m_sceneOpen = true;
        // Without the world there is nothing to look at, so the rectangle is cleared to a flat
        // colour under the station's picture.
        if (!showWorld) {
            r.clearColour = 0xFF006060;
            // From 89 degrees of elevation upward, wash and drops are neither advanced nor drawn.
            r.Clear(3);
        } else if (elevation < 89.0) {
            // The wash-over starts when a wave covers the head.
            if (haveShip && !washActive && scene->GetWaterHeight(ship.x + dx, ship.y + dy) > dz + ship.z) {
                ResetWash();
                washActive = true;
                washStart = timeOfDay;
            }
            UpdateWash(timeOfDay, step);
            if (washActive)
                DrawWash(width, height);
            UpdateDrops(step);
            DrawDrops(width, height);
        }
        char text[32];
        if (showBearing) {
            const double heading = haveShip ? ship.heading : 0.0;
            // Rounds first and wraps afterwards, so 359.6 shows as 000 and not 360. The second +
            // 360 and % 360 handle negative sums: -5 becomes 355.
            const int32_t b = ((static_cast<int32_t>(std::lround(bearingIn + heading)) % 360) + 360) % 360;
            std::snprintf(text, sizeof text, "%03d", b);
            DrawText(x + width / 2 - 8, y + 5, text, textColour, 255);
        }
        if (showMagnification) {
            // Magnification is taken against a 45 degree view, so a fov of 7.5 reads 6.0 x.
            std::snprintf(text, sizeof text, "%.1lf x", 45.0 / fov);
            DrawText(x + textX, y + textY, text, textColour, 255);
        }
        // Drawn last, so the station's picture lies over the world, the water and the read-outs.
        m_overlay->DrawScaled(255, 1, 1, 0, 0);
        m_sceneOpen = false;
        r.EndScene();
    }
    End3D();
    camera.SetMode(savedMode);
}

void WorldViewRenderer::CaptureBackground(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The captured image belongs to this object, so the old one is freed before its pointer is
    // overwritten.
    if (capturedImage && m_services.layer)
        m_services.layer->FreeImage(capturedImage);
    capturedImage = m_services.capture ? m_services.capture(x, y, width, height) : nullptr;
    ViewShip ship;
    const double heading = m_services.ownShip && m_services.ownShip(&ship) ? ship.heading : 0.0;
    // Turns the view's relative bearing into a true one: bearing 350 with heading 20 gives 730,
    // which wraps to 10. Adding 360 keeps the result positive for bearings a little to the left of
    // the bow. Without a lookup the answer is -1.
    capturedPlatform = m_services.platformOnBearing ? m_services.platformOnBearing(std::fmod(bearing + heading + 360.0, 360.0)) : -1;
}

void WorldViewRenderer::DrawBackdrop(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The old overlay goes before the checks, so passing a null image is the way to take the
    // backdrop away.
    if (m_overlay)
        m_overlay->Release();
    m_overlay.reset();
    GxRenderer* r = m_view ? m_view->Renderer() : nullptr;
    if (!image || !r || m_services.screenWidth <= 0 || m_services.screenHeight <= 0)
        return;
    m_overlay = std::make_unique<TiledImage>(r, m_services.screenWidth, m_services.screenHeight, false, true);
    // The size is held to the image's own, so the copy does not read past its edges.
    m_overlay->CopyImage(image, 0, 0, x, y, std::min(width, image->width), std::min(height, image->height));
}

void WorldViewRenderer::RenderHFSonarView(int32_t x, int32_t y, int32_t width, int32_t height, float range, bool fixedCamera, int32_t flags)
{
    WorldScene* scene = m_view ? m_view->Scene() : nullptr;
    if (!scene || !(range > 0) || !std::isfinite(range))
        return;
    GxRenderer& r = *m_view->Renderer();
    const WorldTextureSource source(&r, m_services.layer);
    ViewShip ship;
    const bool haveShip = m_services.ownShip && m_services.ownShip(&ship);
    // Above the surface, at height 0, the head hears nothing: the view is cleared to black and the
    // scene and camera stay untouched. Fixed camera views do not look from the head and skip this.
    if (haveShip && ship.z + ship.sonarHead[2] > 0 && !fixedCamera) {
        m_view->SetViewport(x, y, width, height);
        Begin3D();
        r.BeginScene();
        r.clearColour = 0xFF000000;
        r.Clear(3);
        r.EndScene();
        End3D();
        return;
    }
    // The palette is chosen once, on the first view that gets this far. The lowest bit wins, so
    // flags 0x0C picks hfsonar_k7v; with none of the three bits the current palette stays and the
    // choice still counts as made.
    if (m_palettePending) {
        m_palettePending = false;
        const char* name = flags & 0x04 ? "hfsonar_k7v" : flags & 0x08 ? "hfsonar_varg" : flags & 0x10 ? "hfsonar_morrow" : nullptr;
        if (name) {
            sonarPalette = name;
            std::snprintf(g_textureOverride.name, sizeof g_textureOverride.name, "%s", name);
            g_textureOverride.nameChanged = 1;
        }
    }
    double timeOfDay = 0, step = 0;
    if (m_services.clock)
        m_services.clock(&timeOfDay, &step);
    Camera& camera = *scene->GetCamera();
    camera.FollowObject(haveShip ? ship.object : nullptr);
    const int32_t savedMode = camera.mode;
    camera.SetMode(8);
    // All of these are changed below and shared with the other views, so they are saved together
    // before the first one is written.
    const float savedFov = scene->fieldOfView, savedNear = scene->nearPlane, savedFar = scene->farPlane, savedAspect = scene->aspect;
    const float savedOrtho[4] = {scene->orthoLeft, scene->orthoRight, scene->orthoTop, scene->orthoBottom};
    if (fixedCamera && (flags & 0x01)) {
        // Looks straight down from halfway along the range, with a box reaching range / 2 each
        // way. For a range of 400 the centre lies at 200, so the picture covers 0 to 400.
        camera.SetMountOffsets(0, range / 2, 50, 0, -90, 0);
        scene->orthoLeft = -range / 2, scene->orthoRight = range / 2, scene->orthoTop = range / 2, scene->orthoBottom = -range / 2;
        scene->farPlane = 350;
        scene->fieldOfView = 0;
    } else if (fixedCamera && (flags & 0x02)) {
        // a and b are the angles below the horizon of the view's near and far edges. For a range
        // of 980, a is 68.2 and b is atan(50 / 1000) = 2.9, so d, the field of view, is 65.3 and
        // the pitch -(a - d / 2) is -35.5, midway between the edges.
        const double a = std::atan(2.5) / kViewRadians, b = std::atan(50.0 / (range + 20.0)) / kViewRadians, d = a - b;
        // The mount is relative to the ship, so taking ship.z away puts the camera at height 20
        // whatever the ship's depth.
        camera.SetMountOffsets(0, ship.object ? ship.object->size : 0, 20 - ship.z, 0, -(a - d / 2), 0);
        scene->fieldOfView = static_cast<float>(d);
        scene->farPlane = 2 * range;
        scene->aspect = static_cast<float>(110.0 / d);
    } else {
        // The ordinary view looks level from the sonar head itself; bit 0 widens it from 30 to 90
        // degrees.
        camera.SetMountOffsets(ship.sonarHead[0], ship.sonarHead[1] + 1, ship.sonarHead[2], 0, 0, 0);
        scene->fieldOfView = flags & 0x01 ? 90.0f : 30.0f;
        scene->farPlane = 4 * range;
    }
    scene->Update(timeOfDay, step);
    m_view->SetViewport(x, y, width, height);
    // SetViewport has just overwritten the aspect with the rectangle's own width over height, so
    // the side view has to set its aspect again.
    if (fixedCamera && (flags & 0x02))
        scene->aspect = static_cast<float>(110.0 / (scene->fieldOfView > 0 ? scene->fieldOfView : 1.0f));
    Begin3D();
    scene->passFlags = 0x180;
    scene->nearPlane = 1.0f;
    // Hidden during the render so that the own hull does not fill a picture taken from its own
    // bow; shown again below.
    if (ship.object)
        ship.object->hidden = true;
    scene->SetFullDetail(true, 0);
    // The texture override applies only while mode is 1, so it is switched back right after Render
    // or the other views would draw with it.
    g_textureOverride.mode = 1;
    const bool savedCaustics = scene->caustics;
    scene->caustics = false;
    scene->SetLayer(0);
    g_sonarView = true;
    scene->Render(timeOfDay, step, true, 0xFF000000, 3);
    g_sonarView = false;
    g_textureOverride.mode = 0;
    scene->nearPlane = savedNear, scene->farPlane = savedFar, scene->aspect = savedAspect;
    scene->orthoLeft = savedOrtho[0], scene->orthoRight = savedOrtho[1], scene->orthoTop = savedOrtho[2], scene->orthoBottom = savedOrtho[3];
    scene->SetFullDetail(false, 0);
    // Caustics come back only if they were on before and the options still allow them.
    scene->caustics = savedCaustics && m_view->Options().caustics;
    if (ship.object)
        ship.object->hidden = false;
    scene->fieldOfView = savedFov;
    End3D();
    camera.SetMode(savedMode);
}

void WorldViewRenderer::PlotVisibleObjectsOnMap(double range)
{
    if (!m_services.entities)
        return;
    for (const ViewEntity& e : m_services.entities()) {
        // Bit 0 of marks records that an object is already on the map, so repeated calls add no
        // second mark for it.
        if (!e.object || !e.object->visible || (e.object->marks & 1))
            continue;
        if (m_services.addMapMark)
            m_services.addMapMark(e.x, e.y);
        e.object->marks |= 1;
    }
    WorldScene* scene = m_view ? m_view->Scene() : nullptr;
    IceField* ice = m_view ? m_view->Ice() : nullptr;
    if (!scene || !ice)
        return;
    const Camera& camera = *scene->GetCamera();
    for (SceneObject* o : ice->LargeFeatureObjects(IceField::kLarge)) {
        if (!o || !o->visible || (o->marks & 1))
            continue;
        // Measured from the camera, with height included; a feature at exactly the given range is
        // left out.
        if (std::hypot(o->X() - camera.x, o->Y() - camera.y, o->Z() - camera.z) >= range)
            continue;
        if (m_services.addMapMark)
            m_services.addMapMark(o->X(), o->Y());
        o->marks |= 1;
    }
}

bool WorldViewRenderer::PickEntityAt(int32_t x, int32_t y, double maxDistance, double* distance)
{
    WorldScene* scene = m_view ? m_view->Scene() : nullptr;
    // Both results are set before any early return, so a miss leaves entity 0 and the caller's own
    // maximum distance.
    pickedEntity = 0;
    if (distance)
        *distance = maxDistance;
    if (!scene || !m_services.entities)
        return false;
    const Camera& camera = *scene->GetCamera();
    if (!std::isfinite(camera.x) || !std::isfinite(camera.y) || !std::isfinite(camera.z) || !std::isfinite(camera.heading))
        return false;
    GxPoint3 origin{0, 0, 0}, direction{0, 0, 0};
    m_view->Renderer()->GetPickRay(x, y, &origin, &direction);
    const double length = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y + double(direction.z) * direction.z);
    // Refuses a zero or NaN direction, since the length is a divisor below.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return false;
    // A maximum that is zero, negative or not finite does not mean no reach; the ray then runs
    // 100000 units.
    const double reach = std::isfinite(maxDistance) && maxDistance > 0 ? maxDistance : 100000.0;
    for (const ViewEntity& e : m_services.entities()) {
        SceneObject* o = e.object;
        if (!o || !o->visible || !o->model || !std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z))
            continue;
        // The ray into the entity's model frame: relative to its position, turned back by its heading.
        const double px = origin.x - (o->X() - camera.origin[0]), py = origin.y - o->Z(), pz = origin.z - (o->Y() - camera.origin[1]);
        const double h = o->Heading() * kViewRadians, c = std::cos(h), s = std::sin(h);
        // Turning the ray instead of the model lets the model's own geometry be tested as it is.
        // With heading 90, an offset of px = 0, pz = 10 becomes -10, 0.
        const float from[3] = {static_cast<float>(px * c - pz * s), static_cast<float>(py), static_cast<float>(px * s + pz * c)};
        // Brought to unit length and then stretched to reach, so the segment is as long as the
        // search distance whatever length the renderer's direction had.
        const double ux = direction.x / length * reach, uy = direction.y / length * reach, uz = direction.z / length * reach;
        const float along[3] = {static_cast<float>(ux * c - uz * s), static_cast<float>(uy), static_cast<float>(ux * s + uz * c)};
        // The nearest hit lands in hit[0] without counting.
        int32_t count = 0;
        float hit[1][3] = {};
        if (!o->model->IntersectSegment(from, along, &count, hit, 1, true))
            continue;
        const double hx = hit[0][0] - from[0], hy = hit[0][1] - from[1], hz = hit[0][2] - from[2];
        // A model behind the eye is not under the pointer.
        if (hx * along[0] + hy * along[1] + hz * along[2] <= 0)
            continue;
        // Shifting and turning keep lengths, so the distance in the model's frame is also the
        // distance in the world.
        const double d = std::hypot(hx, hy, hz);
        if (distance)
            *distance = d;
        pickedEntity = e.id;
        return true;
    }
    return false;
}

void WorldViewRenderer::GetObjectsInRange(double range, int32_t* count, ViewObjectRecord** list, int32_t flags)
{
    // The caller is given a pointer into this member, so a list from an earlier call is no longer
    // valid after this one.
    m_listed.clear();
    ViewShip ship;
    const bool haveShip = m_services.ownShip && m_services.ownShip(&ship);
    auto inRange = [range](double dx, double dy, double dz) { return std::fabs(dx) < range || std::fabs(dy) < range || std::fabs(dz) < range; };
    auto add = [this](const ViewObjectRecord& r) {
        // Once kMaxListed records are held, further ones are dropped, so entities, which are added
        // first, take precedence over ice.
        if (static_cast<int32_t>(m_listed.size()) < kMaxListed)
            m_listed.push_back(r);
    };
    if ((flags & 0x01) && m_services.entities) {
        for (const ViewEntity& e : m_services.entities()) {
            const ViewObjectRecord r{e.id, e.x - ship.x, e.y - ship.y, e.z - ship.z, e.heading, e.record};
            // Positions are relative to the own ship, so without one nothing is listed.
            if (haveShip && inRange(r.dx, r.dy, r.dz))
                add(r);
        }
    }
    IceField* ice = m_view ? m_view->Ice() : nullptr;
    if ((flags & 0x02) && ice) {
        const std::vector<SceneObject*> features = ice->LargeFeatureObjects(IceField::kLarge);
        // Sized in full before the loop, because the listed records keep pointers into this vector
        // and growing it would move what they point to.
        m_iceRecords.assign(features.size(), ObjectRecord{});
        for (size_t i = 0; i < features.size(); ++i) {
            SceneObject* o = features[i];
            ObjectRecord& rec = m_iceRecords[i];
            rec.type = 6;
            float size[3];
            IceFeatureSize(o, size);
            rec.length = size[0], rec.beam = size[1], rec.draught = size[2];
            if (o && haveShip) {
                // Ice features get negative ids counted from -1: feature 0 is -1 and feature 4 is
                // -5, so the index is -id - 1.
                const ViewObjectRecord r{-static_cast<int32_t>(i) - 1, o->X() - ship.x, o->Y() - ship.y, o->Z() - ship.z, 0, &rec};
                if (inRange(r.dx, r.dy, r.dz))
                    add(r);
            }
        }
    }
    // Either output may be null; a caller can ask for the count alone.
    if (count)
        *count = static_cast<int32_t>(m_listed.size());
    if (list)
        *list = m_listed.data();
}

void WorldViewRenderer::CreateSurface(int32_t width, int32_t height, int32_t bits, int32_t kind)
{
    if (!m_services.layer)
        return;
    if (capturedImage)
        m_services.layer->FreeImage(capturedImage);
    // Shares capturedImage with CaptureBackground, so whichever of the two runs later replaces the
    // other's image.
    capturedImage = m_services.layer->CreateImage(width, height, bits, kind, nullptr);
}

bool CreateViewRenderer(ViewRendererServices services)
{
    // Needs the world view to exist already and keeps to one renderer at a time; a second call
    // returns false and leaves the first in place.
    if (g_viewRenderer || !GetWorldView())
        return false;
    g_viewRenderer = std::make_unique<WorldViewRenderer>(GetWorldView(), std::move(services));
    return true;
}

// DestroyWorldView calls this too; with no renderer left it does nothing.
void DestroyViewRenderer() { g_viewRenderer.reset(); }

// Null before CreateViewRenderer has succeeded and again after DestroyViewRenderer.
ViewRenderer* GetViewRenderer() { return g_viewRenderer.get(); }
