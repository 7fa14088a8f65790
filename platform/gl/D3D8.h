// The Direct3D-8-shaped operations the renderer and the 2D layer call, over OpenGL in an SDL2
// window (or the off-screen video driver). The back buffer is a CPU-side image uploaded at each
// present; textures keep their levels in memory. Results are Direct3D 8 result codes and formats.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/D3DXMath.h"

struct SDL_Window;

namespace platform::gl {

using HRESULT = int32_t;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);

enum Format : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_P8 = 41,
    FMT_V8U8 = 60,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
};
// Bytes per pixel of a colour format; 0 for formats this layer cannot store.
uint32_t BytesPerPixel(Format format);
// One pixel of a colour format to and from ARGB (missing alpha reads as 255).
void PackPixel(uint8_t* dst, Format format, uint32_t argb);
uint32_t UnpackPixel(const uint8_t* src, Format format);
// A row of `count` pixels at once, with the same results as the two above.
void UnpackRow(const uint8_t* src, Format format, uint32_t count, uint32_t* argb);
void PackRow(const uint32_t* argb, Format format, uint32_t count, uint8_t* dst);

enum DeviceType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2 };

constexpr uint32_t CREATE_FPU_PRESERVE = 0x02;
constexpr uint32_t CREATE_PUREDEVICE = 0x10;
constexpr uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t CREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr uint32_t CAPS2_CANRENDERWINDOWED = 0x00080000;
constexpr uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr uint32_t DEVCAPS_PUREDEVICE = 0x00100000;
constexpr uint32_t TEXOPCAPS_BUMPENVMAP = 0x00200000;
constexpr uint32_t VS_VERSION_1_1 = 0xFFFE0101;

constexpr uint32_t USAGE_DEPTHSTENCIL = 0x2;
enum ResourceType : uint32_t { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3 };
enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };
constexpr uint32_t SWAPEFFECT_FLIP = 2;
constexpr uint32_t PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t LOCK_NOSYSLOCK = 0x800;
constexpr uint32_t CLEAR_TARGET = 0x1;
constexpr uint32_t CLEAR_ZBUFFER = 0x2;
constexpr uint32_t CLEAR_STENCIL = 0x4;

// Transform state numbers.
constexpr uint32_t TS_VIEW = 2;
constexpr uint32_t TS_PROJECTION = 3;
constexpr uint32_t TS_TEXTURE0 = 16;
constexpr uint32_t TS_WORLD = 256;

// Vertex layouts (flexible vertex format bits) and primitive kinds of the draw calls.
constexpr uint32_t FVF_XYZ = 0x002;
constexpr uint32_t FVF_XYZRHW = 0x004;
constexpr uint32_t FVF_NORMAL = 0x010;
constexpr uint32_t FVF_DIFFUSE = 0x040;
constexpr uint32_t FVF_SPECULAR = 0x080;
constexpr uint32_t FVF_TEXCOUNT_SHIFT = 8;
enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};
// Bytes of one vertex of a layout; 0 for a layout this layer cannot draw.
uint32_t VertexSize(uint32_t fvf);

// One input register of a vertex shader: stream 0 holds the elements one after another.
struct VertexElement {
    uint32_t reg = 0;    // v0 to v15
    uint32_t floats = 0; // 1 to 4
};
constexpr uint32_t kMaxShaderInputs = 16;
constexpr uint32_t kShaderConstants = 96;
// Vertex shader handles are odd, vertex layouts even, so SetVertexShader takes either.
constexpr bool IsShaderHandle(uint32_t handle) { return (handle & 1) != 0; }

// Colours as four floats (r, g, b, a).
struct ColourValue {
    float r = 0, g = 0, b = 0, a = 0;
};
struct Material {
    ColourValue diffuse, ambient, specular, emissive;
    float power = 0;
};
enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
struct Light {
    LightType type = LIGHT_DIRECTIONAL;
    ColourValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};
constexpr uint32_t kMaxLights = 8;

struct Caps {
    DeviceType deviceType = DEVTYPE_HAL;
    uint32_t adapterOrdinal = 0;
    uint32_t caps2 = 0;
    uint32_t devCaps = 0;
    uint32_t textureOpCaps = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    Format format = FMT_UNKNOWN;
};

// Text fields are NUL-terminated within their fixed width.
struct AdapterIdentifier {
    char driver[512] = {};
    char description[512] = {};
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

using WindowHandle = SDL_Window*;

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = FMT_UNKNOWN;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = 0;
    uint32_t swapEffect = SWAPEFFECT_FLIP;
    WindowHandle deviceWindow = nullptr;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = FMT_UNKNOWN;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
    int32_t x = 0, y = 0;
};
struct LockedRect {
    int32_t pitch = 0;
    void* bits = nullptr;
};
struct SurfaceDesc {
    Format format = FMT_UNKNOWN;
    ResourceType type = RTYPE_SURFACE;
    uint32_t width = 0;
    uint32_t height = 0;
};
struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

// Reference counting in the COM manner: created with one reference, deleted by the last Release.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release();

protected:
    virtual ~RefCounted() = default;

private:
    uint32_t m_refs = 1;
};

// Points a slot at an object (or null), taking a reference on it and giving back the slot's old one.
template <typename T>
void Rebind(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// A rectangle of pixels in memory: a back buffer or a texture level.
class Surface : public RefCounted {
public:
    // Null when the format cannot be stored or the size is zero or too large.
    static Surface* Create(uint32_t width, uint32_t height, Format format, ResourceType type = RTYPE_SURFACE);

    SurfaceDesc GetDesc() const { return m_desc; }
    // Locks the whole surface or a rectangle inside it; a second lock, or a rectangle that does
    // not lie inside the surface, fails with D3DERR_INVALIDCALL.
    HRESULT LockRect(LockedRect* out, const Rect* rect, uint32_t flags);
    HRESULT UnlockRect();
    bool IsLocked() const { return m_locked; }

    // Direct access for the device's own copies and uploads.
    uint8_t* Bits() { return m_pixels.data(); }
    const uint8_t* Bits() const { return m_pixels.data(); }
    uint32_t Pitch() const { return m_pitch; }
    // Set by every unlock; the uploader clears it.
    bool dirty = true;
    // Exchanges the pixels of two surfaces of one size and format (a flip); false otherwise or
    // while either is locked.
    bool SwapContents(Surface& other);

private:
    Surface() = default;
    SurfaceDesc m_desc;
    uint32_t m_pitch = 0;
    bool m_locked = false;
    std::vector<uint8_t> m_pixels;
};

// A texture: a chain of levels, each a surface, halving down to 1 x 1.
class Texture : public RefCounted {
public:
    // levels 0 means the whole chain. Null when the format cannot be stored or the size is zero.
    static Texture* Create(uint32_t width, uint32_t height, uint32_t levels, Format format);

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levels.size()); }
    HRESULT GetLevelDesc(uint32_t level, SurfaceDesc* out) const;
    HRESULT GetSurfaceLevel(uint32_t level, Surface** out);
    HRESULT LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);

    // The drawing context's copy of the texture (0 until it is first drawn with).
    uint32_t glName = 0;

private:
    Texture() = default;
    ~Texture() override;
    std::vector<Surface*> m_levels;
};

// Index formats of index buffers (16-bit indices only are drawn).
constexpr Format FMT_INDEX16 = static_cast<Format>(101);
constexpr uint32_t USAGE_WRITEONLY = 0x8;

// A vertex or index buffer kept in memory. Lock hands out a range; a buffer is locked at most once
// at a time, and draws refuse a locked buffer.
class Buffer : public RefCounted {
public:
    uint32_t Length() const { return static_cast<uint32_t>(m_bytes.size()); }
    // size 0 locks from the offset to the end; a range past the end, or a second lock, fails.
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
    HRESULT Unlock();
    bool IsLocked() const { return m_locked; }
    const uint8_t* Data() const { return m_bytes.data(); }

protected:
    Buffer() = default;
    bool Allocate(uint32_t length);

private:
    std::vector<uint8_t> m_bytes;
    bool m_locked = false;
};
class VertexBuffer final : public Buffer {
public:
    // Null for a zero or larger than 64 MiB length.
    static VertexBuffer* Create(uint32_t length, uint32_t fvf);
    uint32_t Fvf() const { return m_fvf; }

private:
    VertexBuffer() = default;
    uint32_t m_fvf = 0;
};
class IndexBuffer final : public Buffer {
public:
    // Null for a zero or larger than 64 MiB length or a format other than FMT_INDEX16.
    static IndexBuffer* Create(uint32_t length, Format format);
    uint32_t Count() const { return Length() / 2; }
    uint16_t At(uint32_t i) const { return static_cast<uint16_t>(Data()[2 * i] | (Data()[2 * i + 1] << 8)); }

private:
    IndexBuffer() = default;
};

// Vertices a primitive list of the kind uses (0 for an unknown kind or no primitives).
uint32_t PrimitiveVertices(PrimitiveType type, uint32_t primitiveCount);

// A draw from buffers made ready for drawing from memory: the vertices from the first one used
// and the indices (when indexed) rebased to them.
struct StreamDraw {
    const uint8_t* vertices = nullptr;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
};
// Checks a buffer draw against what the buffers hold: D3DERR_INVALIDCALL for a missing or locked
// buffer, a stride of 0, or a range or an index outside the buffers. Without an index buffer
// the draw is not indexed and minIndex is the first vertex.
HRESULT ResolveStreamDraw(const VertexBuffer* vertices, uint32_t stride, const IndexBuffer* indices, uint32_t baseVertex, PrimitiveType type,
                          uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount, StreamDraw* out);

// The buffers a device draws from, stream 0 and the index buffer, each held with a reference.
class StreamBindings {
public:
    StreamBindings() = default;
    StreamBindings(const StreamBindings&) = delete;
    StreamBindings& operator=(const StreamBindings&) = delete;
    ~StreamBindings();
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
    HRESULT SetIndices(IndexBuffer* buffer, uint32_t baseVertex);
    // ResolveStreamDraw on what is bound; the indexed one needs an index buffer.
    HRESULT Resolve(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount, StreamDraw* out) const;
    HRESULT ResolveIndexed(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount,
                           StreamDraw* out) const;
    uint32_t Stride() const { return m_stride; }

private:
    VertexBuffer* m_stream = nullptr;
    IndexBuffer* m_indices = nullptr;
    uint32_t m_stride = 0, m_baseVertex = 0;
};

// The device: a rendering context in a window with its back buffer and its state.
// The back buffer flips with a front buffer at each present, so after Present it holds the
// frame before the one shown, as a two-buffer flip chain does.
class Device : public RefCounted {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(PresentParameters* params) = 0;
    // Shows the whole back buffer in the window.
    virtual HRESULT Present() = 0;
    // The first back buffer with one reference added for the caller.
    virtual HRESULT GetBackBuffer(uint32_t index, Surface** out) = 0;
    virtual HRESULT GetDeviceCaps(Caps* out) = 0;
    virtual HRESULT GetDisplayMode(DisplayMode* out) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport's part of the back buffer (CLEAR_TARGET) with an ARGB colour; depth and
    // stencil are kept by later work.
    virtual HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual HRESULT SetViewport(const Viewport& viewport) = 0;
    virtual HRESULT GetViewport(Viewport* out) = 0;
    virtual HRESULT SetTransform(uint32_t state, const Matrix& m) = 0;
    virtual HRESULT GetTransform(uint32_t state, Matrix* out) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual HRESULT SetMaterial(const Material& material) = 0;
    virtual HRESULT GetMaterial(Material* out) = 0;
    // Lights 0 to 7; a light is lit only while enabled. Directional lights only are drawn.
    virtual HRESULT SetLight(uint32_t index, const Light& light) = 0;
    virtual HRESULT GetLight(uint32_t index, Light* out) = 0;
    virtual HRESULT LightEnable(uint32_t index, bool enable) = 0;
    // The vertex layout of the following draws, or a shader handle from CreateVertexShader.
    virtual HRESULT SetVertexShader(uint32_t fvf) = 0;
    // A vertex shader written in GLSL in place of assembly. The source defines
    // `void VertexShader()`, which reads the declared input registers (`vec4 v0` to `v15`, missing
    // components 0 and w 1) and the constant registers `vec4 c[96]`, and writes `vec4 oPos` (clip
    // position, depth 0 to w as the device has it), `oD0`, `oD1`, `oT0`, `oT1` and `float oFog`
    // (the fog factor, 1 clear); the texture stages, fog and blending behind it stay as they are.
    // A source that does not compile fails with D3DERR_INVALIDCALL and a debug line.
    virtual HRESULT CreateVertexShader(const VertexElement* declaration, uint32_t count, const char* source, uint32_t* handle) = 0;
    virtual HRESULT DeleteVertexShader(uint32_t handle) = 0;
    // Constant registers first to first + count - 1, four floats each.
    virtual HRESULT SetVertexShaderConstant(uint32_t first, const void* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstant(uint32_t first, void* data, uint32_t count) = 0;
    // Draws from memory with the current state into the viewport; the result lands in the back
    // buffer at EndScene. Vertices of a layout with FVF_XYZRHW are already in screen pixels.
    virtual HRESULT DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                           const uint16_t* indices, const void* vertices, uint32_t stride) = 0;
    // Buffers and the draws from them: stream 0 and the index buffer set last. Indices are
    // relative to the base vertex given with the index buffer and must lie in minIndex ..
    // minIndex + vertexCount - 1 and inside the vertex buffer; a locked buffer draws nothing.
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, IndexBuffer** out) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) = 0;
    virtual HRESULT SetIndices(IndexBuffer* buffer, uint32_t baseVertex) = 0;
    virtual HRESULT DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;

    // Copies rectangles between two unlocked surfaces of one format; a null rectangle list copies
    // the whole source to the points (or to 0, 0). Rectangles that leave either surface fail.
    virtual HRESULT CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* destination, const Point* points) = 0;
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool, Texture** out) = 0;

    // Keeps a copy of each presented frame (tests, screenshots). The copy is 0x00RRGGBB per pixel,
    // top row first, at the window's drawable size.
    virtual void SetKeepPresentedFrame(bool keep) = 0;
    virtual bool GetPresentedFrame(std::vector<uint32_t>& pixels, int& width, int& height) const = 0;
    // The window the device draws into (its own when none was given).
    virtual WindowHandle GetWindow() const = 0;
};

// The Direct3D object: adapters, their modes and capabilities, and device creation.
class Direct3D : public RefCounted {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* out) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* out) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat, bool windowed) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage, ResourceType rtype, Format checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, DeviceType type, Format adapterFormat, Format renderTargetFormat, Format depthStencilFormat) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, DeviceType type, WindowHandle window, uint32_t behaviourFlags, PresentParameters* params, Device** out) = 0;
};

constexpr uint32_t D3D_SDK_VERSION = 120;

// The Direct3D object over OpenGL: null when the SDK version is not 120, the video subsystem
// cannot start, or no OpenGL 3.3 context can be made (there is no software fallback here).
Direct3D* Direct3DCreate8(uint32_t sdkVersion);

// Replaces what Direct3DCreate8 makes (tests install fakes); null restores the OpenGL object.
using Direct3DFactory = Direct3D* (*)(uint32_t sdkVersion);
void SetDirect3DFactory(Direct3DFactory factory);

// The context attributes a window needs before it is created with SDL_WINDOW_OPENGL.
void SetWindowContextAttributes();

} // namespace platform::gl
