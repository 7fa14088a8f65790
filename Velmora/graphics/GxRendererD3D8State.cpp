// The renderer's state: render-state and texture-stage stacks, blend modes and fog, the apply step
// that sends only what changed, and the view-volume queries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"

using namespace platform::gl;
using namespace gxstate;

// Edits a stacked record of device state and sends the device only the differences. The setters
// write to the top record of the render-state stack or of the per-stage texture stacks, so
// pushing, popping and setting cost nothing on the device until ApplyState runs. ApplyState
// compares those tops with shadow copies of what was last sent, updates both sides together and
// ends by binding textures. Materials, lights and the bump matrix have no record and go to the
// device at once. The functions at the end read the matrix stacks or the device's transforms to
// move points, test spheres and build pick rays.
GxTextureOverride g_textureOverride;

namespace {

// These are Direct3D 8's own enumeration values. ApplyState passes the fields to the device
// without translating them, so the numbers can't be rearranged.
constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColour = 3, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
constexpr uint32_t kCmpGreater = 5, kCmpGreaterEqual = 7;
constexpr uint32_t kOpDisable = 1, kOpSelectArg1 = 2, kOpModulate = 4, kOpAdd = 7, kOpBumpEnvMap = 22;
constexpr uint32_t kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;
constexpr uint32_t kFilterLinear = 2;

// The bump matrix's luminance set-up goes to the device once in the program's life.
bool g_bumpLuminanceSent = false;

// The device takes every state as a 32-bit integer, so a float must travel as its bit pattern:
// 1.0f goes as 0x3F800000, where a plain cast would give 1.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void SetStageWrap(StageRecord& s)
{
    Put(s.w, kAddressU, kAddressWrap);
    Put(s.w, kAddressV, kAddressWrap);
}

GxPoint3 ToPoint(const Vector3& v) { return {v.x, v.y, v.z}; }

} // namespace

// Resets every level of the stacks, not just the tops. The stack positions and the shadow copies
// are left as they are, so this sends nothing by itself.
void GxRendererD3D8::InitStateRecords()
{
    for (auto& r : m_renderStates)
        r = RenderStateRecord{};
    for (int stage = 0; stage < 4; ++stage)
        for (auto& s : m_stages[stage]) {
            s = StageRecord{};
            // Stage n reads coordinate set n until a blend mode says otherwise, so a zeroed record
            // alone would not do for stages 1 to 3.
            s.w[kTexCoordWord] = static_cast<uint32_t>(stage);
        }
}

// Fills only the top records: stage 0 multiplies its texture with the incoming colour, and the
// others are disabled but keep usable arguments and filters for when a blend mode turns them on.
// Address modes are not touched here.
void GxRendererD3D8::SetUpStageDefaults()
{
    for (int stage = 0; stage < 4; ++stage) {
        StageRecord& s = TopSt(stage);
        const bool first = stage == 0;
        Put(s.w, kColorOp, first ? kOpModulate : kOpDisable);
        Put(s.w, kColorArg1, kArgTexture);
        Put(s.w, kColorArg2, kArgCurrent);
        Put(s.w, kAlphaOp, first ? kOpModulate : kOpDisable);
        Put(s.w, kAlphaArg1, kArgTexture);
        Put(s.w, kAlphaArg2, kArgCurrent);
        Put(s.w, kMinFilter, kFilterLinear);
        Put(s.w, kMagFilter, kFilterLinear);
        Put(s.w, kMipFilter, kFilterLinear);
        // Only stage 0 starts with the texture transform on; blend modes 6 and 7 move it to stage
        // 1.
        Put(s.w, kTexTransform, first ? 2 : 0);
        s.w[kTexCoordWord] = first ? 0 : static_cast<uint32_t>(stage);
    }
}

// A set flag stores Direct3D's "no culling", a clear one culls counter-clockwise faces.
void GxRendererD3D8::SetCullNone(uint8_t flag) { Put(TopRs().w, kCull, flag ? 1 : 3); }
void GxRendererD3D8::SetZWrite(uint8_t flag) { Put(TopRs().w, kZWrite, flag ? 1 : 0); }
void GxRendererD3D8::SetDither(uint8_t flag) { Put(TopRs().w, kDither, flag ? 1 : 0); }
// The field has room for two bits, so higher bits of the mode are dropped: 5 is stored as 1.
void GxRendererD3D8::SetFillMode(int32_t mode) { Put(TopRs().w, kFill, static_cast<uint32_t>(mode) & 3); }
// Goes through the full blend presets, so it also changes specular and the alpha test, and
// clearing it ends the second texture layer.
void GxRendererD3D8::SetAlphaBlend(uint8_t flag) { SetBlendMode(flag ? 2 : 0); }

void GxRendererD3D8::SetZTest(uint8_t flag)
{
    // Depth function 2 is "less". It is written only when the test goes on, so switching the test
    // off leaves the last function in the record.
    if (flag)
        Put(TopRs().w, kZFunc, 2);
    Put(TopRs().w, kZEnable, flag ? 1 : 0);
}

void GxRendererD3D8::SetZTestLessEqual(uint8_t flag)
{
    // Function 4 is "less or equal", which lets geometry at the same depth pass, as when a surface
    // is drawn again over itself. It shares its fields with SetZTest, so the later call of the two
    // decides.
    if (flag)
        Put(TopRs().w, kZFunc, 4);
    Put(TopRs().w, kZEnable, flag ? 1 : 0);
}

void GxRendererD3D8::SetTextureClamp(uint8_t flag)
{
    // Only stage 0 is affected. Blend mode 4 sets this stage back to wrap, so a clamp meant to go
    // with that mode has to be set after it.
    Put(TopSt(0).w, kAddressU, flag ? kAddressClamp : kAddressWrap);
    Put(TopSt(0).w, kAddressV, flag ? kAddressClamp : kAddressWrap);
}

// The additive layer implies the texture layer, so both bits rise and fall together; clearing it
// also ends a layer that SetTextureLayer began. Word 0 holds device fields too, hence the masking
// in place of a plain store.
void GxRendererD3D8::SetAdditiveLayer(uint8_t flag)
{
    uint32_t& w = TopRs().w[0];
    w = flag ? (w | kAdditiveLayerBit | kTextureLayerBit) : (w & ~(kAdditiveLayerBit | kTextureLayerBit));
}

void GxRendererD3D8::SetTextureLayer(uint8_t flag)
{
    uint32_t& w = TopRs().w[0];
    w = flag ? (w | kTextureLayerBit) : (w & ~kTextureLayerBit);
}

// Stores the mode number, then applies that mode's preset to the top records. A preset writes only
// what it names and the rest carries over: going from mode 4 to mode 2 leaves stages 1 and 2 set
// for bump mapping, and modes 6 and 7 keep the earlier specular and alpha test. Push both stacks
// first when the old state must come back. An unknown number is stored with no other effect.
void GxRendererD3D8::SetBlendMode(int32_t mode)
{
    uint32_t* w = TopRs().w;
    w[kBlendModeWord] = static_cast<uint32_t>(mode);
    auto blend = [w](uint32_t src, uint32_t dst, bool on) {
        Put(w, kSrcBlend, src);
        Put(w, kDestBlend, dst);
        Put(w, kAlphaBlend, on ? 1 : 0);
    };
    auto test = [w](bool on, uint32_t func, uint32_t ref) {
        Put(w, kAlphaTest, on ? 1 : 0);
        Put(w, kAlphaFunc, func);
        w[kAlphaRefWord] = ref;
    };
    // Takes the texture transform off stage 0 and gives it to stage 1, which reads coordinate set
    // 0, so the second layer can be scaled over the same coordinates. Stage 1's arguments and
    // alpha operation stay as they were.
    auto detailStages = [this] {
        Put(TopSt(0).w, kTexTransform, 0);
        StageRecord& s1 = TopSt(1);
        s1.w[kTexCoordWord] = 0;
        Put(s1.w, kTexTransform, 2);
        Put(s1.w, kColorOp, kOpModulate);
        SetStageWrap(s1);
    };
    switch (mode) {
    case 0:
        blend(kBlendOne, kBlendZero, false);
        Put(w, kSpecular, 1);
        Put(w, kAlphaTest, 0);
        w[0] &= ~kTextureLayerBit;
        break;
    case 1:
        blend(kBlendOne, kBlendZero, false);
        Put(w, kSpecular, 1);
        // Cut-out drawing without blending: an alpha of 207 out of 255 (about 81%) is drawn, 206
        // is rejected.
        test(true, kCmpGreaterEqual, 207);
        break;
    case 2:
    case 3:
        blend(kBlendSrcAlpha, kBlendInvSrcAlpha, true);
        Put(w, kSpecular, mode == 2 ? 1 : 0);
        // Rejects only pixels with zero alpha. They would add no colour under this blend but could
        // still write depth and hide what is drawn later.
        test(true, kCmpGreater, 0);
        break;
    case 4: {
        blend(kBlendSrcAlpha, kBlendInvSrcAlpha, true);
        Put(w, kSpecular, g400 ? 0 : 1);
        test(!g400, kCmpGreater, 0);
        StageRecord& s0 = TopSt(0);
        s0.w[kTexCoordWord] = 0;
        Put(s0.w, kColorOp, kOpModulate);
        Put(s0.w, kColorArg1, kArgTexture);
        Put(s0.w, kColorArg2, kArgDiffuse);
        SetStageWrap(s0);
        // With g400 set, alpha comes from the texture alone and the alpha test is off; otherwise
        // the incoming alpha fades the texture's.
        Put(s0.w, kAlphaOp, g400 ? kOpSelectArg1 : kOpModulate);
        Put(s0.w, kAlphaArg1, kArgTexture);
        Put(s0.w, kAlphaArg2, kArgCurrent);
        for (int stage = 1; stage <= 2; ++stage) {
            StageRecord& s = TopSt(stage);
            // Stage 1's texel shifts the coordinates with which stage 2 is looked up, and stage
            // 2's colour is then added to stage 0's result. The two must therefore be neighbours
            // in this order.
            Put(s.w, kColorOp, stage == 1 ? kOpBumpEnvMap : kOpAdd);
            Put(s.w, kColorArg1, kArgTexture);
            Put(s.w, kColorArg2, kArgCurrent);
            // With alpha disabled on both upper stages, the alpha made by stage 0 is the one that
            // reaches the blend.
            Put(s.w, kAlphaOp, kOpDisable);
            s.w[kTexCoordWord] = static_cast<uint32_t>(stage - 1);
            SetStageWrap(s);
        }
        Put(TopSt(2).w, kTexTransform, 0);
        // The bump matrix is no part of a stage record, so it bypasses the shadow and is sent on
        // each call. Without a device the records above are still filled, and the once-only flag
        // stays clear.
        if (m_device) {
            if (!g_bumpLuminanceSent) {
                g_bumpLuminanceSent = true;
                m_device->SetTextureStageState(1, TSS_BUMPENVLSCALE, FloatBits(4.0f));
                m_device->SetTextureStageState(1, TSS_BUMPENVLOFFSET, FloatBits(0.0f));
                m_device->SetRenderState(RS_NORMALIZENORMALS, 1);
            }
            // The matrix is a rotation scaled by 0.15, turning 0.1 radian per unit of
            // accumulatedTime. At time 10 the angle is 1 radian, so c is about 0.081 and s about
            // 0.126; a full turn takes about 62.8 units.
            const double a = 0.1 * accumulatedTime;
            const float c = static_cast<float>(0.15 * std::cos(a)), s = static_cast<float>(0.15 * std::sin(a));
            m_device->SetTextureStageState(1, TSS_BUMPENVMAT00, FloatBits(c));
            m_device->SetTextureStageState(1, TSS_BUMPENVMAT01, FloatBits(-s));
            m_device->SetTextureStageState(1, TSS_BUMPENVMAT10, FloatBits(s));
            m_device->SetTextureStageState(1, TSS_BUMPENVMAT11, FloatBits(c));
        }
        break;
    }
    case 5:
        // Each colour channel acts as its own blend weight: source 0.5 over destination 1 gives
        // 0.5 * 0.5 + 1 * 0.5 = 0.75.
        blend(kBlendSrcColour, kBlendInvSrcColour, true);
        Put(w, kSpecular, 0);
        test(false, kCmpGreater, 0);
        break;
    case 6:
        blend(kBlendOne, kBlendZero, false);
        detailStages();
        break;
    case 7:
        blend(kBlendSrcAlpha, kBlendInvSrcAlpha, true);
        detailStages();
        break;
    default: break;
    }
}

void GxRendererD3D8::SetFog(int32_t mode, float r, float g, float b, float start, float end, float density)
{
    uint32_t* w = TopRs().w;
    // Switching fog off leaves colour, range and density in the record.
    if (mode > 0) {
        // Components are expected in 0 to 1 and are cut, not rounded: 0.5 gives 127. The parts are
        // added, so a value above 1 would carry into the neighbouring channel.
        w[1] = 0xFF000000u + static_cast<uint32_t>(r * 255) * 65536u + static_cast<uint32_t>(g * 255) * 256u + static_cast<uint32_t>(b * 255);
        w[2] = FloatBits(start);
        w[3] = FloatBits(end);
        w[4] = FloatBits(density);
    }
    uint32_t table = 0, vertex = 0;
    // Mode 1 is linear fog by table, 2 and 3 are the exponential and squared exponential kinds by
    // vertex. Mode 4 enables fog with neither, which leaves Direct3D to take the fog factor from
    // the vertices. A number above 4 has already stored its colour and range by now but changes no
    // switch.
    switch (mode) {
    case 0: Put(w, kFogEnable, 0); return;
    case 1: table = 3; break;
    case 2: vertex = 1; break;
    case 3: vertex = 2; break;
    case 4: break;
    default: return;
    }
    Put(w, kFogEnable, 1);
    Put(w, kFogTableMode, table);
    Put(w, kFogVertexMode, vertex);
    Put(w, kRangeFog, 0);
}

void GxRendererD3D8::SetLighting(uint8_t flag) { Put(TopRs().w, kLighting, flag ? 1 : 0); }

// Sent straight to the device: pushing and popping render state does not restore a material, and a
// call made without a device is not remembered.
void GxRendererD3D8::SetMaterial(const GxMaterial& m)
{
    if (!m_device)
        return;
    auto colour = [](const float* c) { return ColourValue{c[0], c[1], c[2], c[3]}; };
    Material d;
    d.diffuse = colour(m.diffuse), d.ambient = colour(m.ambient), d.specular = colour(m.specular), d.emissive = colour(m.emissive);
    d.power = m.power;
    m_device->SetMaterial(d);
}

// A null light switches the slot off, any other fills it and switches it on. Like materials,
// lights lie outside the state stacks, and an index outside 0 to kMaxLights - 1 is ignored.
void GxRendererD3D8::SetLight(int32_t index, const GxLight* light)
{
    if (!m_device || index < 0 || index >= static_cast<int32_t>(kMaxLights))
        return;
    if (light) {
        auto colour = [](const float* c) { return ColourValue{c[0], c[1], c[2], c[3]}; };
        Light l;
        // The number is cast without translation, so GxLight's type must use LightType's values.
        l.type = static_cast<LightType>(light->type);
        l.diffuse = colour(light->diffuse), l.specular = colour(light->specular), l.ambient = colour(light->ambient);
        l.position = {light->position[0], light->position[1], light->position[2]};
        l.direction = {light->direction[0], light->direction[1], light->direction[2]};
        l.range = light->range, l.falloff = light->falloff, l.attenuation0 = light->attenuation0, l.attenuation1 = light->attenuation1;
        l.attenuation2 = light->attenuation2, l.theta = light->theta, l.phi = light->phi;
        m_device->LightEnable(static_cast<uint32_t>(index), true);
        m_device->SetLight(static_cast<uint32_t>(index), l);
    } else {
        m_device->LightEnable(static_cast<uint32_t>(index), false);
    }
}

void GxRendererD3D8::DisableLight(int32_t index)
{
    if (m_device && index >= 0 && index < static_cast<int32_t>(kMaxLights))
        m_device->LightEnable(static_cast<uint32_t>(index), false);
}

// A full stack keeps its top and a pop at the base does nothing: an unbalanced caller must not
// walk off either end.
void GxRendererD3D8::PushRenderState()
{
    if (m_renderStateTop + 1 >= kTextureStackDepth) {
        platform::DebugPrintf("PushRenderState: stack full\n");
        return;
    }
    // All nine words: a pushed record must not test against a stale reference.
    m_renderStates[m_renderStateTop + 1] = m_renderStates[m_renderStateTop];
    // The copy comes before the move, so the new top starts equal to the old one and a push alone
    // gives ApplyState nothing to send.
    ++m_renderStateTop;
}

// Only the position moves. The device keeps the inner state until the next ApplyState finds the
// uncovered record differing from the shadow.
void GxRendererD3D8::PopRenderState()
{
    if (m_renderStateTop == 0) {
        platform::DebugPrintf("PopRenderState: at the base record\n");
        return;
    }
    --m_renderStateTop;
}

// All four stages share one position, so they are pushed and popped together; a single stage
// cannot be saved alone.
void GxRendererD3D8::PushTextureStages()
{
    if (m_stageTop + 1 >= kTextureStackDepth) {
        platform::DebugPrintf("PushTextureStages: stack full\n");
        return;
    }
    for (auto& stack : m_stages)
        stack[m_stageTop + 1] = stack[m_stageTop];
    ++m_stageTop;
}

void GxRendererD3D8::PopTextureStages()
{
    if (m_stageTop == 0) {
        platform::DebugPrintf("PopTextureStages: at the base record\n");
        return;
    }
    --m_stageTop;
}

// Replaces the top entry without changing the depth. Only the pointer is stored, and ApplyTextures
// reads through it later, so the reference must outlive its place on the stack.
void GxRendererD3D8::SetTopTexture(TextureRef* texture, int32_t stage)
{
    if (stage >= 0 && stage < 4)
        m_textureStacks[stage][m_textureTops[stage]] = texture;
}

void GxRendererD3D8::ApplyState(bool force)
{
    if (!m_device)
        return;
    const RenderStateRecord& top = TopRs();
    if (force) {
        // Inverting every bit makes each field of the shadow differ from the record, so the
        // comparisons below send everything, whatever the values are.
        for (int i = 0; i < 9; ++i)
            m_shadow.w[i] = ~top.w[i];
        for (int stage = 0; stage < 4; ++stage)
            for (int i = 0; i < 4; ++i)
                m_shadowStages[stage].w[i] = ~TopSt(stage).w[i];
    }
    // Sends the fields of one word that differ and updates the shadow right after each, so the two
    // stay in step. The caller compares whole words first to skip this loop in the common case.
    auto sendFields = [this, &top](const Field* fields, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = Get(top.w, fields[i]);
            if (v != Get(m_shadow.w, fields[i])) {
                m_device->SetRenderState(fields[i].deviceState, v);
                Put(m_shadow.w, fields[i], v);
                ++renderStateChanges;
            }
        }
    };
    if (top.w[0] != m_shadow.w[0]) {
        sendFields(kWord0Fields, std::size(kWord0Fields));
        // These bits steer the renderer and have no device state. They are copied to the shadow by
        // hand, or word 0 would keep comparing unequal and its fields would be scanned on every
        // call.
        constexpr uint32_t kLocalBits = kBatchSortBit | kBatchTextureBit | kAdditiveLayerBit | kTextureLayerBit;
        m_shadow.w[0] = (m_shadow.w[0] & ~kLocalBits) | (top.w[0] & kLocalBits);
    }
    // Words 1 to 4 hold one whole value each (fog colour, start, end and density), so they are
    // compared and sent without splitting into fields.
    for (int i = 1; i <= 4; ++i)
        if (top.w[i] != m_shadow.w[i]) {
            m_device->SetRenderState(kWholeFogStates[i - 1], top.w[i]);
            m_shadow.w[i] = top.w[i];
            ++renderStateChanges;
        }
    if (top.w[5] != m_shadow.w[5])
        sendFields(kWord5Fields, std::size(kWord5Fields));
    m_shadowBlendMode = top.w[kBlendModeWord];
    if (top.w[6] != m_shadow.w[6])
        sendFields(kWord6Fields, std::size(kWord6Fields));
    if (top.w[kAlphaRefWord] != m_shadow.w[kAlphaRefWord]) {
        m_device->SetRenderState(RS_ALPHAREF, top.w[kAlphaRefWord]);
        m_shadow.w[kAlphaRefWord] = top.w[kAlphaRefWord];
        ++renderStateChanges;
    }

    for (uint32_t stage = 0; stage < 4; ++stage) {
        const StageRecord& s = TopSt(static_cast<int32_t>(stage));
        StageRecord& shadow = m_shadowStages[stage];
        // Most draws leave a stage as it was sent.
        if (std::equal(std::begin(s.w), std::end(s.w), std::begin(shadow.w)))
            continue;
        for (const Field& f : kStageFields) {
            uint32_t v = Get(s.w, f);
            if (v == Get(shadow.w, f))
                continue;
            // The shadow takes the record's own value before the wrap substitution below, so an
            // unset mode matches itself next time.
            Put(shadow.w, f, v);
            // Address mode 0 of the upper stages is no device value: it goes as wrap.
            if ((f.deviceState == TSS_ADDRESSU || f.deviceState == TSS_ADDRESSV) && v == 0)
                v = kAddressWrap;
            m_device->SetTextureStageState(stage, f.deviceState, v);
            ++stageChanges;
        }
        if (s.w[kTexCoordWord] != shadow.w[kTexCoordWord]) {
            m_device->SetTextureStageState(stage, TSS_TEXCOORDINDEX, s.w[kTexCoordWord]);
            shadow.w[kTexCoordWord] = s.w[kTexCoordWord];
            ++stageChanges;
        }
        shadow = s; // the bits no field covers too, so an unchanged stage is skipped next time
    }
    // After a forced apply the remembered bindings can't be relied on either; this must be set
    // before ApplyTextures runs.
    if (force)
        m_texturesUnknown = true;
    ApplyTextures();
}

// Relies on ApplyState having checked the device. Mode 0 binds the top of each texture stack, mode
// 1 puts one named texture on stage 0 in place of whatever was asked for, and mode 2 draws without
// textures on the first two stages.
void GxRendererD3D8::ApplyTextures()
{
    switch (g_textureOverride.mode) {
    case 0:
        for (uint32_t stage = 0; stage < 4; ++stage) {
            TextureRef* top = TopTexture(static_cast<int32_t>(stage));
            // References are compared, not their handles, so giving a bound reference a new handle
            // takes a forced apply to reach the device.
            if (top == m_boundTextures[stage] && !m_texturesUnknown)
                continue;
            m_device->SetTexture(stage, top ? top->handle : nullptr);
            m_boundTextures[stage] = top;
            ++textureChanges;
        }
        m_texturesUnknown = false;
        break;
    case 1:
        // A new name drops the old texture here and the load follows below. While loading yields
        // null, each later apply in this mode tries again.
        if (g_textureOverride.nameChanged) {
            if (!g_textureOverride.name[0])
                std::strcpy(g_textureOverride.name, "hfsonar_green");
            if (m_overrideTexture)
                DestroyTexture(m_overrideTexture);
            m_overrideTexture = nullptr;
            g_textureOverride.nameChanged = 0;
        }
        if (!m_overrideTexture)
            m_overrideTexture = LoadTextureFile(g_textureOverride.name, 0x80C);
        m_device->SetTexture(0, m_overrideTexture);
        m_device->SetTexture(1, nullptr);
        break;
    case 2:
        m_device->SetTexture(0, nullptr);
        m_device->SetTexture(1, nullptr);
        break;
    default: break;
    }
}

// Uses the top of the stack chosen by MatrixMode. The result is complete before it is stored, so
// out may point at the input; without a stack, out is left unchanged.
void GxRendererD3D8::TransformPoint(GxPoint3* out, const GxPoint3& in)
{
    const MatrixStack* s = Current();
    if (!out || !s)
        return;
    *out = ToPoint(Vec3TransformCoord({in.x, in.y, in.z}, s->Top()));
}

void GxRendererD3D8::InverseTransformPoint(GxPoint3* out, const GxPoint3& in)
{
    const MatrixStack* s = Current();
    if (!out || !s)
        return;
    Matrix inverse = Matrix::Identity();
    MatrixInverse(inverse, s->Top());
    *out = ToPoint(Vec3TransformCoord({in.x, in.y, in.z}, inverse));
}

// Builds the four side planes in view space with normals pointing inwards, in the order left,
// right, top, bottom. They all pass through the eye, so no distance is kept. With a 90-degree view
// m11 is 1 and the left normal is (0.707, 0, 0.707). They depend on the projection and must be
// rebuilt when it changes.
void GxRendererD3D8::ComputeVisibilityPlanes(const Matrix& projection)
{
    const float m11 = projection.m[0][0], m22 = projection.m[1][1];
    m_visibilityPlanes = {Vec3Normalize({m11 * 0.70710678f, 0, 0.70710677f}), Vec3Normalize({-m11 * 0.70710678f, 0, 0.70710677f}),
                          Vec3Normalize({0, -m22 * 0.70710678f, 0.70710677f}), Vec3Normalize({0, m22 * 0.70710678f, 0.70710677f})};
}

uint8_t GxRendererD3D8::IsSphereVisible(float x, float y, float z, float radius)
{
    // With no matrices to judge by, the answer is "visible": drawing too much is better than
    // losing an object.
    if (!m_stacks[0] || !m_stacks[1])
        return 1;
    const Vector3 v = Vec3TransformCoord(Vec3TransformCoord({x, y, z}, m_stacks[0]->Top()), m_stacks[1]->Top());
    // The 2% margin keeps rounding from dropping a sphere that just touches the edge. The radius
    // is taken in view units; a scale in the matrices moves the centre but does not enlarge it.
    const float e = 1.02f * radius;
    if (v.z + e < nearPlane || v.z - e > farPlane)
        return 0;
    if (orthographic)
        return v.x + e < orthoLeft || v.x - e > orthoRight || v.y + e < orthoBottom || v.y - e > orthoTop ? 0 : 1;
    // A sphere is hidden once it lies wholly behind one plane. At 90 degrees, centre (-60, 0, 50)
    // with radius 5 gives -7.07 against the left plane, below -5.1, so it is out. Near a corner a
    // sphere can be outside and still pass, which errs towards drawing.
    for (const Vector3& n : m_visibilityPlanes)
        if (Vec3Dot(n, v) < -e)
            return 0;
    return 1;
}

// The direction is not normalised: it reaches depth 1 in view space. On an early return neither
// output is written, so callers should set them beforehand.
void GxRendererD3D8::GetPickRay(int32_t screenX, int32_t screenY, GxPoint3* origin, GxPoint3* direction)
{
    if (!m_device || !origin || !direction)
        return;
    const float w = static_cast<float>(viewportX2 - viewportX1), h = static_cast<float>(viewportY2 - viewportY1);
    if (w <= 0 || h <= 0)
        return;
    // These are the transforms the device holds, not the tops of the matrix stacks.
    Matrix p, v;
    m_device->GetTransform(TS_PROJECTION, &p);
    m_device->GetTransform(TS_VIEW, &v);
    if (p.m[0][0] == 0 || p.m[1][1] == 0)
        return;
    // Maps 0 to w onto -1 to 1, then divides by the projection's scale to get the sideways offset
    // at depth 1. With w = 64 and a scale of 1, screenX 48 gives 0.5.
    const float px = (2.0f * static_cast<float>(screenX) / w - 1.0f) / p.m[0][0];
    // Negated because screen rows grow downwards: row 0 gives +1 before the division.
    const float py = -(2.0f * static_cast<float>(screenY) / h - 1.0f) / p.m[1][1];
    Matrix i = Matrix::Identity();
    // The inverse view matrix holds the camera's axes in its first three rows and its position in
    // the fourth, which supply the direction and the origin.
    MatrixInverse(i, v);
    *direction = {px * i.m[0][0] + py * i.m[1][0] + i.m[2][0], px * i.m[0][1] + py * i.m[1][1] + i.m[2][1], px * i.m[0][2] + py * i.m[1][2] + i.m[2][2]};
    *origin = {i.m[3][0], i.m[3][1], i.m[3][2]};
}
