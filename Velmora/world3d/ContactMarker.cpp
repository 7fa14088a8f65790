// The contact marker's corner ticks and confidence ring.
#include "Velmora/world3d/ContactMarker.h"

#include <algorithm>
#include <cmath>

#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/WorldScene.h"

// Every alliance other than 1, 2 and 3 comes out cyan, negative numbers included.
uint32_t MarkerColour(int32_t alliance)
{
    switch (alliance) {
    case 1: return 0xFFFF0000u;
    case 2: return 0xFF00FF00u;
    case 3: return 0xFFFFFF00u;
    default: return 0xFF00FFFFu;
    }
}

std::array<GxColoredVertex, 48> MarkerTicks(const float low[3], const float high[3], float tick, uint32_t colour)
{
    std::array<GxColoredVertex, 48> v{};
    size_t n = 0;
    // Bits 0, 1 and 2 of the corner's number choose the high or low side in x, y and z: corner 5,
    // binary 101, is high x, low y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        float c[3];
        float inward[3];
        for (int axis = 0; axis < 3; ++axis) {
            const bool atHigh = (corner >> axis) & 1;
            c[axis] = atHigh ? high[axis] : low[axis];
            inward[axis] = atHigh ? -tick : tick;
        }
        // Each axis adds one line from the corner, so 8 corners * 3 axes * 2 ends fill the 48
        // vertices exactly.
        for (int axis = 0; axis < 3; ++axis) {
            float end[3] = {c[0], c[1], c[2]};
            end[axis] += inward[axis];
            v[n++] = {c[0], c[1], c[2], colour, 0, 0, 0};
            v[n++] = {end[0], end[1], end[2], colour, 0, 0, 0};
        }
    }
    return v;
}

void DrawContactMarker(SceneObject* object, void* data)
{
    auto* d = static_cast<ContactMarkerDraw*>(data);
    if (!object || !d || !d->scene || !d->scene->Renderer())
        return;
    GxRenderer& r = *d->scene->Renderer();
    // A marker without a state is drawn yellow, and further down with the low confidence ring.
    const int32_t alliance = d->state ? d->state->alliance : 3;
    // The finite test comes first because std::clamp would let a NaN through. A size that is not
    // finite becomes 0, which also leaves out the ring.
    const double size = std::isfinite(d->size) ? std::clamp(d->size, 0.0, 5000.0) : 0.0;
    // The ticks are kept from one draw to the next, and built again when the model pointer or the
    // alliance differs from the last build.
    if (!d->ticksBuilt || d->tickModel != object->model || d->tickAlliance != alliance) {
        float low[3], high[3];
        if (object->model && object->model->loaded) {
            std::copy(object->model->boundsMin, object->model->boundsMin + 3, low);
            std::copy(object->model->boundsMax, object->model->boundsMax + 3, high);
        } else {
            // Without a loaded model the box is centred on the object: a size of 25 gives corners
            // at 12.5 either way and ticks of 2.5.
            const float h = static_cast<float>(0.5 * size);
            low[0] = low[1] = low[2] = -h;
            high[0] = high[1] = high[2] = h;
        }
        d->ticks = MarkerTicks(low, high, static_cast<float>(0.1 * size), MarkerColour(alliance));
        d->tickModel = object->model;
        d->tickAlliance = alliance;
        d->ticksBuilt = true;
    }
    // No two lines share a vertex, so the indices simply count up.
    static const uint16_t kIndices[48] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                          24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    r.PushRenderState();
    r.SetLighting(0);
    r.PushTexture(nullptr, 0);
    r.DrawColoredLines(d->ticks.data(), 48, kIndices, 48, 0);
    r.PopTexture(0);
    // The ring faces the camera: back to the world's axes at the marker, then the camera's turn.
    const int32_t confidence = d->state ? std::clamp(d->state->confidence, 0, 2) : 0;
    TextureRef* ring = d->rings ? d->rings->ring[confidence] : nullptr;
    if (ring && size > 0) {
        constexpr float kRadians = 0.017453292f;
        const Camera& camera = *d->scene->GetCamera();
        r.PushMatrix();
        // Rotations do not commute, so the order of roll, pitch and heading must stay as it is.
        r.RotateZ(static_cast<float>(-object->Roll()) * kRadians);
        r.RotateX(static_cast<float>(object->Pitch()) * kRadians);
        r.RotateY(static_cast<float>(-object->Heading()) * kRadians);
        r.SetCullNone(1);
        r.SetZWrite(0);
        r.PushTexture(ring, 0);
        r.DrawSquare(0, 0, 0, static_cast<float>(-camera.heading), static_cast<float>(camera.pitch), 0, static_cast<float>(0.35 * size),
                     0xFFFFFFFFu);
        r.PopTexture(0);
        r.PopMatrix();
    }
    // Batched draws have to go out while this function's render state still holds, before the pop
    // brings back the caller's.
    r.FlushBatches();
    r.PopRenderState();
}
