// Test doubles of the device layer: a Direct3D object with made-up adapters and modes that opens
// real OpenGL devices (or scripted ones), installed through the device layer's factory.
#pragma once
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/gl/D3D8.h"

namespace gxtest {

using namespace platform::gl;

// Stands in for the device layer in tests: a scope object installs a factory, and the Direct3D
// object it makes answers from one global configuration and records into one global log. A test
// fills a FakeConfig, holds a ScopedFake while the tested code runs and then reads g_log. Creating
// a device notes the request, then refuses it, makes a ScriptedDevice that draws nothing and logs
// its calls, or passes it on to the real OpenGL object. The configuration is read at call time, so
// a test can change the answers midway.
struct FakeConfig {
    std::string description = "Fake Adapter 3000";
    std::vector<DisplayMode> modes = {{640, 480, 60, FMT_R5G6B5}, {800, 600, 60, FMT_R5G6B5}, {1024, 768, 60, FMT_R5G6B5}};
    DisplayMode desktop{1024, 768, 60, FMT_R5G6B5};
    uint32_t adapters = 1;
    bool hal = true;
    bool ref = false;
    bool canRenderWindowed = true;
    uint32_t textureOpCaps = TEXOPCAPS_BUMPENVMAP;
    uint32_t maxSimultaneousTextures = 4;
    bool failCreate = false;
    bool failBuffers = false; // scripted devices refuse vertex and index buffers
    // Scripted devices instead of OpenGL ones: their cooperative level and reset answers.
    bool scripted = false;
    // TestCooperativeLevel reads this on each call, so a test can lose a running device by
    // assigning here. A Reset that resetResult lets through puts it back to D3D_OK.
    HRESULT cooperativeLevel = D3D_OK;
    HRESULT resetResult = D3D_OK;
};

// What scripted devices saw.
struct ScriptLog {
    int presents = 0;
    int resets = 0;
    // State sent by scripted devices: render states {state, value}, stage states {stage, type, value}.
    std::vector<std::array<uint32_t, 2>> renderStates;
    std::vector<std::array<uint32_t, 3>> stageStates;
    // Stage and pointer of each SetTexture call, with null for unbinding. No reference is taken,
    // so an entry serves to compare identities and must not be followed once its texture may have
    // been released.
    std::vector<std::pair<uint32_t, Texture*>> textures;
    // Draws: {primitive kind, primitives, vertices} (vertices 0 for unindexed draws).
    std::vector<std::array<uint32_t, 3>> draws;
    // Other primitive kinds add no entry, so positions here count the indexed triangle lists and
    // not the entries of draws.
    std::vector<std::vector<uint16_t>> drawIndices; // the indices of each indexed triangle-list draw
    std::vector<uint32_t> drawZWrite;                // the z-write state each draw ran with
    Material material;
    int materials = 0;
    std::array<Light, kMaxLights> lights{};
    std::array<bool, kMaxLights> lightsOn{};
    uint32_t zWrite = 0;
    Matrix projection = Matrix::Identity(), view = Matrix::Identity();
    PresentParameters lastParams;
    uint32_t lastBehaviour = 0;
    // Vertex shaders made (their sources, by handle order) and deleted, the one set, the constants.
    std::vector<std::string> shaders;
    std::vector<uint32_t> deletedShaders;
    uint32_t vertexShader = 0;
    std::vector<uint32_t> drawShaders; // the layout or shader each draw ran with
    // Four floats for each constant register: register 2 sits at elements 8 to 11.
    std::array<float, kShaderConstants * 4> constants{};
};

// Inline variables give one shared instance to the sources that include this header, so tests and
// doubles see the same settings. ScopedFake overwrites both when it starts.
inline FakeConfig g_config;
inline ScriptLog g_log;

class ScriptedDevice final : public Device {
public:
    explicit ScriptedDevice(const PresentParameters& p) : m_params(p)
    {
        // A width or height of 0 becomes 8, each on its own, so that there is a back buffer with
        // an area: 0 by 480 gives 8 by 480. A null result is met in GetBackBuffer and in the
        // destructor.
        m_back = Surface::Create(p.backBufferWidth ? p.backBufferWidth : 8, p.backBufferHeight ? p.backBufferHeight : 8, p.backBufferFormat);
    }
    HRESULT TestCooperativeLevel() override { return g_config.cooperativeLevel; }
    HRESULT Reset(PresentParameters*) override
    {
        // Counted before the outcome is known, so refused resets show in the log too.
        ++g_log.resets;
        // A reset that succeeds also ends the lost state, and the write goes to the global
        // configuration. When resetResult is an error, cooperativeLevel stays as the test left it.
        if (g_config.resetResult == D3D_OK)
            g_config.cooperativeLevel = D3D_OK;
        return g_config.resetResult;
    }
    HRESULT Present() override
    {
        ++g_log.presents;
        return D3D_OK;
    }
    HRESULT GetBackBuffer(uint32_t, Surface** out) override
    {
        if (!m_back)
            return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and must release it; the device drops its own in
        // the destructor.
        m_back->AddRef();
        *out = m_back;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(Caps* out) override
    {
        *out = Caps{};
        // Just the texture count follows the configuration here. The other fields keep their
        // defaults, unlike the fuller answer of FakeDirect3D::GetDeviceCaps.
        out->maxSimultaneousTextures = g_config.maxSimultaneousTextures;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(DisplayMode* out) override
    {
        *out = {m_params.backBufferWidth, m_params.backBufferHeight, 0, m_params.backBufferFormat};
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(uint32_t, uint32_t, float, uint32_t) override { return D3D_OK; }
    HRESULT SetViewport(const Viewport&) override { return D3D_OK; }
    HRESULT GetViewport(Viewport* out) override
    {
        *out = Viewport{};
        return D3D_OK;
    }
    HRESULT SetTransform(uint32_t state, const Matrix& m) override
    {
        // Matrices other than projection and view are accepted but not kept, and GetTransform
        // answers identity for them.
        if (state == TS_PROJECTION)
            g_log.projection = m;
        else if (state == TS_VIEW)
            g_log.view = m;
        return D3D_OK;
    }
    HRESULT GetTransform(uint32_t state, Matrix* out) override
    {
        *out = state == TS_PROJECTION ? g_log.projection : state == TS_VIEW ? g_log.view : Matrix::Identity();
        return D3D_OK;
    }
    HRESULT SetRenderState(uint32_t state, uint32_t value) override
    {
        // The latest z-write value is kept apart from the list, so that an indexed draw can store
        // the value in force when it ran.
        if (state == 14)
            g_log.zWrite = value;
        g_log.renderStates.push_back({state, value});
        return D3D_OK;
    }
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        g_log.stageStates.push_back({stage, type, value});
        return D3D_OK;
    }
    HRESULT SetTexture(uint32_t stage, Texture* texture) override
    {
        g_log.textures.emplace_back(stage, texture);
        return D3D_OK;
    }
    HRESULT SetVertexShader(uint32_t handle) override
    {
        g_log.vertexShader = handle;
        return D3D_OK;
    }
    // A source with "#error" in it fails as a compiler would.
    HRESULT CreateVertexShader(const VertexElement*, uint32_t, const char* source, uint32_t* handle) override
    {
        if (!source || !handle || std::string(source).find("#error") != std::string::npos)
            return D3DERR_INVALIDCALL;
        // The handle is made from the new count, so the first three sources get 1, 3 and 5: odd
        // numbers, as GlDevice gives out. The source of handle h is at shaders[(h - 1) / 2].
        // Deleting takes no source out of the list, so a handle does not come up twice within one
        // log.
        g_log.shaders.emplace_back(source);
        *handle = static_cast<uint32_t>(g_log.shaders.size()) * 2 - 1;
        return D3D_OK;
    }
    HRESULT DeleteVertexShader(uint32_t handle) override
    {
        g_log.deletedShaders.push_back(handle);
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstant(uint32_t first, const void* data, uint32_t count) override
    {
        // Comparing count with what is left after first avoids the sum of the two, which could
        // wrap round for large values and pass.
        if (!data || first > kShaderConstants || count > kShaderConstants - first)
            return D3DERR_INVALIDCALL;
        std::memcpy(&g_log.constants[first * 4], data, count * 16);
        return D3D_OK;
    }
    HRESULT GetVertexShaderConstant(uint32_t first, void* data, uint32_t count) override
    {
        if (!data || first > kShaderConstants || count > kShaderConstants - first)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, &g_log.constants[first * 4], count * 16);
        return D3D_OK;
    }
    HRESULT SetMaterial(const Material& m) override
    {
        g_log.material = m;
        ++g_log.materials;
        return D3D_OK;
    }
    HRESULT GetMaterial(Material* out) override
    {
        *out = g_log.material;
        return D3D_OK;
    }
    HRESULT SetLight(uint32_t index, const Light& light) override
    {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        g_log.lights[index] = light;
        return D3D_OK;
    }
    HRESULT GetLight(uint32_t index, Light* out) override
    {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        *out = g_log.lights[index];
        return D3D_OK;
    }
    HRESULT LightEnable(uint32_t index, bool enable) override
    {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        g_log.lightsOn[index] = enable;
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void*, uint32_t) override
    {
        // Unindexed draws go into this list alone; the z-write and shader lists are filled by
        // indexed draws.
        g_log.draws.push_back({type, count, 0});
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t, uint32_t vertexCount, uint32_t count, const uint16_t* indices, const void*, uint32_t) override
    {
        g_log.draws.push_back({type, count, vertexCount});
        // Entry n of this list and of drawShaders belongs to the nth indexed draw, which is not
        // draws[n] once unindexed draws are mixed in.
        g_log.drawZWrite.push_back(g_log.zWrite);
        g_log.drawShaders.push_back(g_log.vertexShader);
        // Three indices to a triangle holds for lists, so 2 triangles copy 6 indices. They are
        // copied because the caller's memory need not outlive the call.
        if (type == PT_TRIANGLELIST)
            g_log.drawIndices.emplace_back(indices, indices + count * 3);
        return D3D_OK;
    }
    // With failBuffers set, out becomes null and the result an error, which takes the caller down
    // its path for refused buffers.
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, Pool, VertexBuffer** out) override
    {
        *out = g_config.failBuffers ? nullptr : VertexBuffer::Create(length, fvf);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t, Format format, Pool, IndexBuffer** out) override
    {
        *out = g_config.failBuffers ? nullptr : IndexBuffer::Create(length, format);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override { return m_streams.SetStreamSource(stream, buffer, stride); }
    HRESULT SetIndices(IndexBuffer* buffer, uint32_t baseVertex) override { return m_streams.SetIndices(buffer, baseVertex); }
    // Draws from buffers are checked as the real device checks them and logged as the draws
    // from memory are, with the indices as the buffer holds them.
    HRESULT DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) override
    {
        StreamDraw d;
        // A draw that the stream check refuses returns that error and leaves no log entry.
        const HRESULT r = m_streams.Resolve(type, startVertex, count, &d);
        if (r == D3D_OK)
            g_log.draws.push_back({type, count, 0});
        return r;
    }
    HRESULT DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t count) override
    {
        StreamDraw d;
        const HRESULT r = m_streams.ResolveIndexed(type, minIndex, vertexCount, startIndex, count, &d);
        if (r != D3D_OK)
            return r;
        // The resolved indices count from minIndex, and adding it back restores the buffer's
        // values: with minIndex 10, the indices 0, 1, 2 are logged as 10, 11, 12.
        for (uint16_t& i : d.indices)
            i = static_cast<uint16_t>(i + minIndex);
        // Going through the draw from memory fills the same lists, so a test need not know which
        // kind of draw the code chose.
        return DrawIndexedPrimitiveUP(type, minIndex, vertexCount, count, d.indices.data(), d.vertices, m_streams.Stride());
    }
    HRESULT CopyRects(Surface*, const Rect*, uint32_t, Surface*, const Point*) override { return D3DERR_INVALIDCALL; }
    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t, Format f, Pool, Texture** out) override
    {
        *out = Texture::Create(w, h, levels, f);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    void SetKeepPresentedFrame(bool) override {}
    bool GetPresentedFrame(std::vector<uint32_t>&, int&, int&) const override { return false; }
    WindowHandle GetWindow() const override { return nullptr; }

private:
    // Private, so a device goes away through its reference count and not by a plain delete.
    ~ScriptedDevice() override
    {
        if (m_back)
            m_back->Release();
    }
    PresentParameters m_params;
    Surface* m_back = nullptr;
    StreamBindings m_streams;
};

// Declared ahead because CreateDevice, written inside the class, has to reinstall this factory,
// while the function itself needs the complete class.
Direct3D* MakeFakeDirect3D(uint32_t sdkVersion);

class FakeDirect3D final : public Direct3D {
public:
    uint32_t GetAdapterCount() override { return g_config.adapters; }
    HRESULT GetAdapterIdentifier(uint32_t, uint32_t, AdapterIdentifier* out) override
    {
        *out = AdapterIdentifier{};
        // The loop stops one short of the array, so the zero left there by the fresh identifier
        // ends the text. A longer description is cut.
        for (size_t i = 0; i < g_config.description.size() && i < sizeof out->description - 1; ++i)
            out->description[i] = g_config.description[i];
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t) override { return static_cast<uint32_t>(g_config.modes.size()); }
    HRESULT EnumAdapterModes(uint32_t, uint32_t mode, DisplayMode* out) override
    {
        if (mode >= g_config.modes.size())
            return D3DERR_INVALIDCALL;
        *out = g_config.modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t, DisplayMode* out) override
    {
        *out = g_config.desktop;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(uint32_t, DeviceType type, Caps* out) override
    {
        // HAL and REF are each governed by their own switch; another type passes.
        if ((type == DEVTYPE_HAL && !g_config.hal) || (type == DEVTYPE_REF && !g_config.ref))
            return D3DERR_NOTAVAILABLE;
        *out = Caps{};
        out->deviceType = type;
        out->caps2 = g_config.canRenderWindowed ? CAPS2_CANRENDERWINDOWED : 0;
        out->textureOpCaps = g_config.textureOpCaps;
        out->maxSimultaneousTextures = g_config.maxSimultaneousTextures;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t, DeviceType, Format display, Format back, bool) override
    {
        // Display and back buffer must have the same format, as in GlDirect3D, so a 16-bit display
        // with a 32-bit back buffer is refused.
        return display == back && (display == FMT_R5G6B5 || display == FMT_X1R5G5B5 || display == FMT_X8R8G8B8) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(uint32_t, DeviceType, Format, uint32_t usage, ResourceType, Format f) override
    {
        if (usage & USAGE_DEPTHSTENCIL)
            return f == FMT_D16 || f == FMT_D24S8 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return f == FMT_A8R8G8B8 || f == FMT_R5G6B5 || f == FMT_V8U8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(uint32_t, DeviceType, Format, Format, Format) override { return D3D_OK; }
    HRESULT CreateDevice(uint32_t, DeviceType, WindowHandle window, uint32_t behaviour, PresentParameters* params, Device** out) override
    {
        // Logged before anything is decided, so the request can be read even when creation is
        // refused.
        g_log.lastParams = *params;
        g_log.lastBehaviour = behaviour;
        if (g_config.failCreate)
            return D3DERR_NOTAVAILABLE;
        if (g_config.scripted) {
            *out = new ScriptedDevice(*params);
            return D3D_OK;
        }
        // The real object is made on first need and then reused. Direct3DCreate8 asks the
        // installed factory first, so the fake has to step aside for this one call, or it would be
        // handed another FakeDirect3D instead of OpenGL. The factory is put back at once for later
        // callers.
        if (!m_real) {
            SetDirect3DFactory(nullptr);
            m_real = Direct3DCreate8(D3D_SDK_VERSION);
            SetDirect3DFactory(MakeFakeDirect3D);
        }
        // Adapter and type are replaced by 0 and HAL, since the real object accepts nothing else,
        // whatever adapter the test made up.
        return m_real ? m_real->CreateDevice(0, DEVTYPE_HAL, window, behaviour, params, out) : D3DERR_NOTAVAILABLE;
    }

private:
    ~FakeDirect3D() override
    {
        if (m_real)
            m_real->Release();
    }
    Direct3D* m_real = nullptr;
};

inline Direct3D* MakeFakeDirect3D(uint32_t) { return new FakeDirect3D(); }
// A factory that yields null makes Direct3DCreate8 return null, as on a machine where Direct3D
// cannot start.
inline Direct3D* MakeNoDirect3D(uint32_t) { return nullptr; }

// Installs the fake (or no Direct3D at all) for a scope.
class ScopedFake {
public:
    explicit ScopedFake(const FakeConfig& config, bool none = false)
    {
        // The settings and an empty log are in place before the factory can hand out an object
        // that uses them.
        g_config = config;
        g_log = ScriptLog{};
        SetDirect3DFactory(none ? MakeNoDirect3D : MakeFakeDirect3D);
    }
    // Goes back to no factory and not to an earlier one, so scopes must not be nested. The
    // configuration and the log stay as they are and can still be read afterwards.
    ~ScopedFake() { SetDirect3DFactory(nullptr); }
    ScopedFake(const ScopedFake&) = delete;
    ScopedFake& operator=(const ScopedFake&) = delete;
};

} // namespace gxtest
