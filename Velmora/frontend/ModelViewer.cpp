// The reference model viewer: camera rules, the model's look-up by database name, input and the
// draw through the renderer into the control's rectangle.
#include "Velmora/frontend/ModelViewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Pravel/Font.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"
#include "platform/window/WindowMessages.h"

// Shows one database model in a control, turning by the clock until the user takes over. SetModel
// looks the name up, loads the model and frames it by its radius; Draw puts the captured piece of
// the parent's background down and RenderModel draws the model over it. Input handlers change the
// camera numbers, which the next draw reads. The eye stays on the z axis looking at the origin, so
// pitch and yaw turn the model itself. Radius() scales the zoom steps, so its lower bound keeps
// them from shrinking to nothing.
float ModelViewerCamera::Radius() const
{
    // A model without a sensible radius is still framed from outside the near plane.
    return std::isfinite(radius) && radius > kNearest ? radius : kNearest;
}

void ModelViewerCamera::AddZoom(float metres)
{
    // One NaN or infinity added to zoom would stay in it for all later steps, so such a value is
    // dropped.
    if (!std::isfinite(metres))
        return;
    zoom = std::max(0.0f, zoom + metres);
}

void ModelViewerCamera::Drag(int32_t dx, int32_t dy, bool ctrl)
{
    // Moving up gives a positive dy and brings the model closer: 10 pixels up at radius 50 add -10
    // * 50 * 0.02 = -10 metres. Without Ctrl a pixel turns by 0.02 radians.
    if (ctrl) {
        AddZoom(-static_cast<float>(dy) * Radius() * 0.02f);
        return;
    }
    pitch += static_cast<float>(dy) * 0.02f;
    yaw += static_cast<float>(dx) * 0.02f;
}

// A standard notch of 120 moves the eye by 0.3 of the radius: 3 metres further at radius 10, or
// closer when delta is negative.
void ModelViewerCamera::Wheel(int32_t delta) { AddZoom(static_cast<float>(delta) * Radius() * 0.0025f); }

ModelViewer::ModelViewer(BaseWindow* parentWindow, int32_t viewerId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWidget(parentWindow, viewerId, px, py, pw, ph, 0)
{
    lastTick = platform::Milliseconds();
    Font* labelFont = GetDefaultFont();
    const int32_t fontHeight = labelFont ? labelFont->GetDefaultHeight() : 0;
    const char* text = GetText(kNoModelText);
    // The label sits in the middle of the control and stays concealed until SetModel or Reveal
    // finds no model. A missing or empty text becomes a single space.
    noModel = new StaticText(this, 0, pw / 2, ph / 2 - fontHeight / 2, text && *text ? text : " ", labelFont, nullptr, 0, 0,
                             StaticText::kAlignCentre);
    noModel->Conceal();
}

ModelViewer::~ModelViewer()
{
    ReleaseModel(model);
    model = nullptr;
    // The captured image came from the layer and goes back to it, so it can be freed only while
    // there is a layer.
    if (captured && layer)
        layer->FreeImage(captured);
    captured = nullptr;
}

// GetKeyState reports a held key in its high bit, which makes the result negative.
bool ModelViewer::Ctrl() const { return ctrlHeld ? ctrlHeld() : platform::GetKeyState(platform::VK_CONTROL) < 0; }

bool ModelViewer::NoModelShown() const { return noModel && !noModel->IsConcealed(); }

const char* ModelViewer::NoModelText() const { return noModel ? noModel->GetText() : ""; }

void ModelViewer::SetModel(const char* databaseName)
{
    // The old model goes before any look-up, so every failure below ends with no model and the
    // label shown.
    ReleaseModel(model);
    model = nullptr;
    modelName.clear();
    const GameDatabase* db = database ? database : FrontEndDatabase();
    const Model3DRecord* record = nullptr;
    if (databaseName && *databaseName && db && db->Find3DIndex(databaseName, &record) >= 0 && record) {
        const ObjectRecord* object = nullptr;
        db->FindObjectIndexByName(databaseName, &object);
        // The length is bounded by the field's size, so a name that fills the field without a
        // terminator is still read correctly.
        modelName.assign(record->model, strnlen(record->model, sizeof record->model));
        GxRenderer* renderer = layer ? layer->Renderer() : nullptr;
        if (renderer && !modelName.empty()) {
            const std::string member = ModelMemberName(modelName.c_str(), modelName.size());
            InstallWorldAllocators(layer->Services().archive, layer->Services().graphicsFolder);
            model = GetModel(member.c_str(), renderer);
        }
        // GetModel can hand back a model that did not load; its reference is released here and the
        // case is treated like a missing model.
        if (model && !model->loaded) {
            ReleaseModel(model);
            model = nullptr;
        }
        if (model) {
            camera.pitch = -0.5f;
            camera.yaw = 4.75f;
            camera.radius = model->radius;
            camera.zoom = 0;
            // AddZoom comes after the radius and the zero zoom, since it builds on both. A radius
            // of 10 gives 12 metres of zoom and a distance of 22.
            camera.AddZoom(1.2f * camera.Radius());
            autoRotate = true;
            // Restarts the clock, so the first turn covers the time since now and not since the
            // previous model.
            lastTick = platform::Milliseconds();
            drawFlag = (object && (object->category == 3 || object->category == 4)) || modelName.find("Shkval") != std::string::npos;
        }
    }
    if (noModel) {
        if (model)
            noModel->Conceal();
        else
            noModel->Reveal();
    }
    InvalidateThisWin();
}

void ModelViewer::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // An image already captured is kept; a second one would leak the first.
    if (captured || !layer || !parent || !parent->background)
        return;
    // The part of the parent's picture under the control: the model is drawn over it.
    captured = layer->CreateImage(w, h, 16, 1, nullptr);
    if (captured)
        layer->DrawImage(parent->background, x, y, w, h, captured, 0, 0, false, 1.0f);
}

void ModelViewer::unloadMemObjects()
{
    // loadMemObjects brings back the background piece alone; a model returns through SetModel.
    ReleaseModel(model);
    model = nullptr;
    if (captured && layer)
        layer->FreeImage(captured);
    captured = nullptr;
    BaseWidget::unloadMemObjects();
}

void ModelViewer::Reveal()
{
    concealed = 0;
    Show();
    InvalidateTree();
    if (!model && noModel)
        noModel->Reveal();
}

void ModelViewer::Draw(int32_t force)
{
    if (concealed)
        return;
    BaseWidget::Draw(force);
    if (!model || !layer)
        return;
    // The background piece goes down first, because the model is drawn over it and would otherwise
    // be covered.
    if (captured)
        if (GxImage3* s = GetClippingImage())
            layer->DrawImageTo(captured, 0, 0, s, 0, 0, false);
    // The screen lock is given up while the renderer draws and taken again after it. An early
    // return between the two calls would leave the screen unlocked.
    layer->UnlockScreen();
    RenderModel();
    layer->LockScreen();
    InvalidateRootWindows();
}

void ModelViewer::RenderModel()
{
    GxRenderer* r = layer ? layer->Renderer() : nullptr;
    if (!r || !model)
        return;
    if (autoRotate) {
        const int64_t now = platform::Milliseconds();
        // One thousandth of a radian per millisecond is one radian a second, so a full turn takes
        // about 6.3 seconds whatever the frame rate.
        camera.yaw -= static_cast<float>(now - lastTick) * 0.001f;
        lastTick = now;
    }
    GxRect rect{};
    GetWindowRect(this, &rect);
    r->SetViewport(rect.left, rect.top, w, h);
    r->BeginScene();
    r->Clear(1);
    // The angle is 60 degrees in radians. The near plane at 1.0 lies inside kNearest (1.5), the
    // least distance the camera can have. A control without height takes an aspect of 1 instead of
    // dividing by zero.
    r->SetPerspective(1.0471976f, h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f, 1.0f, 5000.0f);
    r->SetCameraView(0, 0, -camera.Distance(), 0, 0, 0);
    r->MatrixMode(0);
    GxLight key{};
    key.type = 3;
    const float keyDiffuse[4] = {0.6f, 0.6f, 0.6f, 1}, keySpecular[4] = {0.2f, 0.2f, 0.2f, 1}, keyAmbient[4] = {0.7f, 0.7f, 0.7f, 1};
    std::copy(keyDiffuse, keyDiffuse + 4, key.diffuse);
    std::copy(keySpecular, keySpecular + 4, key.specular);
    std::copy(keyAmbient, keyAmbient + 4, key.ambient);
    // The key light points down and the bluish fill light below points up, so the underside is not
    // left to ambient light alone.
    key.direction[0] = 0, key.direction[1] = -1, key.direction[2] = 0.2f;
    GxLight fill{};
    fill.type = 3;
    const float fillDiffuse[4] = {0.32f, 0.32f, 0.5f, 1}, fillSpecular[4] = {0.15f, 0.15f, 0.25f, 1};
    std::copy(fillDiffuse, fillDiffuse + 4, fill.diffuse);
    std::copy(fillSpecular, fillSpecular + 4, fill.specular);
    fill.ambient[3] = 1;
    fill.direction[1] = 1;
    r->SetLight(0, &key);
    r->SetLight(1, &fill);
    r->SetLighting(1);
    // The rotations are kept between push and pop, so they do not pile up from frame to frame.
    r->PushMatrix();
    r->RotateX(camera.pitch);
    r->RotateY(camera.yaw);
    model->Draw(false, drawFlag, true, false, nullptr);
    r->PopMatrix();
    r->EndScene();
}

void ModelViewer::WMLButtonDown(int32_t px, int32_t py)
{
    lastX = px;
    lastY = py;
    dragging = true;
    firstMove = true;
    // With the capture held, the drag goes on when the pointer leaves the control, and the
    // button's release still arrives here.
    SetCaptureWindow(this);
}

void ModelViewer::WMLButtonUp(int32_t, int32_t)
{
    if (layer)
        layer->SetCursor("arrow.bmp", true);
    dragging = false;
    // The capture is released only if this control still holds it; another window may have taken
    // it since.
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
}

void ModelViewer::WMMouseMove(int32_t px, int32_t py)
{
    if (!dragging)
        return;
    const bool ctrl = Ctrl();
    // The cursor changes on the first move and not on the press, so a plain click leaves it alone.
    if (firstMove && layer)
        layer->SetCursor(ctrl ? "zoom.bmp" : "rotate.bmp", true);
    firstMove = false;
    // Previous minus current, as Drag expects; the position is then stored, so each move counts
    // only its own pixels.
    camera.Drag(lastX - px, lastY - py, ctrl);
    lastX = px;
    lastY = py;
    autoRotate = false;
    InvalidateThisWin();
}

int32_t ModelViewer::WMChar(int32_t code, int32_t kind)
{
    // Any key stops the turning, even one that is not handled below; 's' starts it again.
    autoRotate = false;
    if (Ctrl()) {
        switch (code) {
        // 37 to 40 are the key codes for left, up, right and down; 43 and 45 are the characters
        // '+' and '-'.
        case 37: camera.yaw -= 0.1f; return 1;
        case 38: camera.pitch += 0.1f; return 1;
        case 39: camera.yaw += 0.1f; return 1;
        case 40: camera.pitch -= 0.1f; return 1;
        case 43: camera.AddZoom(-camera.Radius() * 0.1f); return 1;
        case 45: camera.AddZoom(camera.Radius() * 0.1f); return 1;
        default: break;
        }
    }
    if (code == 's' && kind == 0) {
        autoRotate = true;
        return 1;
    }
    return 0;
}

void ModelViewer::WMMouseWheel(uintptr_t wParam, intptr_t)
{
    // The wheel step is the signed high word of wParam: 0xFF88 must be read as -120, not as 65416.
    camera.Wheel(static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    autoRotate = false;
    InvalidateThisWin();
}
