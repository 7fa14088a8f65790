// The Direct3D object and device over OpenGL 3.3 in an SDL2 window: the back buffer is a CPU-side
// image that Present uploads into one texture and draws over the whole window.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "platform/DebugSink.h"
#include "platform/DriverScope.h"
#include "platform/gl/D3D8.h"
#include "platform/gl/GlScene.h"


namespace platform::gl {

namespace {

// Implements a Direct3D 8 style interface on OpenGL. Direct3DCreate8 asks an installed factory, or
// else starts SDL video, probes for OpenGL and returns a GlDirect3D, whose CreateDevice builds a
// GlDevice with its context and surfaces. The state setters merely store; Draw checks the call,
// gathers the stored state and passes it to a GlScene made on demand, which EndScene finishes.
// Clear and CopyRects write the CPU back buffer directly, and Present uploads it and draws it to
// the window. OpenGL calls need the device's context current, so the methods that make them see to
// that first.
Direct3DFactory g_factory = nullptr;

template <typename T>
using Fn = T*;

// The few GL entry points Present needs, taken from the current context.
struct GlFunctions {
    Fn<const GLubyte*(GLenum)> GetString = nullptr;
    Fn<GLenum()> GetError = nullptr;
    Fn<void(GLint, GLint, GLsizei, GLsizei)> Viewport = nullptr;
    Fn<void(GLfloat, GLfloat, GLfloat, GLfloat)> ClearColor = nullptr;
    Fn<void(GLbitfield)> Clear = nullptr;
    Fn<void(GLsizei, GLuint*)> GenTextures = nullptr;
    Fn<void(GLsizei, const GLuint*)> DeleteTextures = nullptr;
    Fn<void(GLenum, GLuint)> BindTexture = nullptr;
    Fn<void(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)> TexImage2D = nullptr;
    Fn<void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)> TexSubImage2D = nullptr;
    Fn<void(GLenum, GLenum, GLint)> TexParameteri = nullptr;
    Fn<void(GLenum, GLint)> PixelStorei = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
    Fn<void(GLenum, GLint, GLsizei)> DrawArrays = nullptr;
    Fn<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)> ReadPixels = nullptr;
    Fn<void()> Finish = nullptr;
};

template <typename F>
bool Get(F& f, const char* name)
{
    // SDL looks names up for the current context, so one must be current before this runs. The
    // cast fits the result to the type of the field passed in.
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

bool LoadFunctions(GlFunctions& g)
{
    // The chain stops at the first name not found and leaves the later pointers null, so after
    // false the set must not be used. The destructor of GlDevice finds m_program still 0 in that
    // case and calls none of them.
    return Get(g.GetString, "glGetString") && Get(g.GetError, "glGetError") && Get(g.Viewport, "glViewport") &&
           Get(g.ClearColor, "glClearColor") && Get(g.Clear, "glClear") && Get(g.GenTextures, "glGenTextures") &&
           Get(g.DeleteTextures, "glDeleteTextures") && Get(g.BindTexture, "glBindTexture") &&
           Get(g.TexImage2D, "glTexImage2D") && Get(g.TexSubImage2D, "glTexSubImage2D") &&
           Get(g.TexParameteri, "glTexParameteri") &&
           Get(g.PixelStorei, "glPixelStorei") && Get(g.ActiveTexture, "glActiveTexture") &&
           Get(g.CreateShader, "glCreateShader") && Get(g.ShaderSource, "glShaderSource") &&
           Get(g.CompileShader, "glCompileShader") && Get(g.GetShaderiv, "glGetShaderiv") &&
           Get(g.GetShaderInfoLog, "glGetShaderInfoLog") && Get(g.DeleteShader, "glDeleteShader") &&
           Get(g.CreateProgram, "glCreateProgram") && Get(g.AttachShader, "glAttachShader") &&
           Get(g.LinkProgram, "glLinkProgram") && Get(g.GetProgramiv, "glGetProgramiv") &&
           Get(g.UseProgram, "glUseProgram") && Get(g.DeleteProgram, "glDeleteProgram") &&
           Get(g.GetUniformLocation, "glGetUniformLocation") && Get(g.Uniform1i, "glUniform1i") &&
           Get(g.GenVertexArrays, "glGenVertexArrays") && Get(g.BindVertexArray, "glBindVertexArray") &&
           Get(g.DeleteVertexArrays, "glDeleteVertexArrays") && Get(g.DrawArrays, "glDrawArrays") &&
           Get(g.ReadPixels, "glReadPixels") && Get(g.Finish, "glFinish");
}

// The corners come from the vertex number alone, without a vertex buffer: 0 to 3 give (-1,-1),
// (1,-1), (-1,1) and (1,1), a strip over the whole window. The second texture coordinate is turned
// over because the image starts with its top row: vertex 2, the top left corner, has y = 1 and
// gets uv (0, 0).
const char* const kVertexShader = R"(#version 330 core
out vec2 uv;
void main()
{
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Alpha is fixed at 1 because the fourth byte of an X8R8G8B8 pixel is padding and may hold
// anything.
const char* const kFragmentShader = R"(#version 330 core
uniform sampler2D screenImage;
in vec2 uv;
out vec4 colour;
void main()
{
    colour = vec4(texture(screenImage, uv).rgb, 1.0);
}
)";

// The resolutions every display offers, whatever the desktop's depth.
constexpr std::array<std::array<uint32_t, 2>, 5> kClassicModes = {{{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}}};

// A row of a 16-bit screen (565 or 555) as bytes R, G, B, A (opaque), the texture's own order. Each channel is widened by repeating
// its top bits below it, as the driver widens 16-bit pixels, so the window shows what it did
// when the driver converted them.
void WidenScreenRow(const uint8_t* src, Format format, uint32_t count, uint32_t* out)
{
    // Filling the low bits from the top ones uses the full range: 31 becomes 248 | 7 = 255, where
    // a plain shift would leave white at 248. 0 stays 0, and 16 becomes 128 | 4 = 132.
    auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
    for (uint32_t x = 0; x < count; ++x, src += 2) {
        // The pixel is put together from single bytes, low byte first, so src needs no 16-bit
        // alignment.
        const uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
        // Green has six bits in 565, so it moves up by two and is filled with its own top two:
        // 0x0400 holds green 32, which gives 128 | 2 = 130. Red needs no mask here, as nothing
        // lies above it, while the 555 branch must mask off the unused top bit. Pure red, 0xF800,
        // comes out as 0xFF0000FF with red in the lowest byte.
        if (format == FMT_R5G6B5)
            out[x] = 0xFF000000u | five(v >> 11) | ((((v >> 5) & 63) << 2 | ((v >> 9) & 3)) << 8) | (five(v & 31) << 16);
        else
            out[x] = 0xFF000000u | five((v >> 10) & 31) | (five((v >> 5) & 31) << 8) | (five(v & 31) << 16);
    }
}

// Present relies on this list: it uploads X8R8G8B8 as it is and treats the rest as 16-bit pixels,
// so a format added here needs handling there.
bool IsDisplayFormat(Format f) { return f == FMT_R5G6B5 || f == FMT_X1R5G5B5 || f == FMT_X8R8G8B8; }
bool IsDepthFormat(Format f) { return f == FMT_D16 || f == FMT_D24X8 || f == FMT_D24S8 || f == FMT_D32; }

// The video subsystem starts once and stays up for the life of the process, so that the
// OpenGL driver it loads is not unloaded and loaded again with every renderer.
bool StartVideo()
{
    DriverScope driver;
    // A static initialiser runs once, even with several threads, and its result is kept. A failed
    // start is remembered as well: later calls return false without trying again.
    static const bool started = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        DebugPrintf("Video start failed: %s\n", SDL_GetError());
        return false;
    }();
    return started;
}

// Holds the Direct3D state on the CPU side. Setters store without touching OpenGL, so they work
// outside a scene too, and their values count from the next Draw. The device keeps references on
// its two surfaces and its bound textures, and owns the context, the scene and the shader
// programs.
class GlDevice final : public Device {
public:
    static HRESULT Create(WindowHandle window, const PresentParameters& params, const Caps& caps, Device** out);

    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT Reset(PresentParameters* params) override;
    HRESULT Present() override;
    HRESULT GetBackBuffer(uint32_t index, Surface** out) override
    {
        if (!out || index != 0 || !m_backBuffer)
            return D3DERR_INVALIDCALL;
        // The caller receives a reference to release. Present exchanges contents and not objects,
        // so the pointer stays the back buffer from frame to frame. A successful Reset replaces
        // the object, and the back buffer must then be asked for again.
        m_backBuffer->AddRef();
        *out = m_backBuffer;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(Caps* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = m_caps;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(DisplayMode* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = {m_params.backBufferWidth, m_params.backBufferHeight, 0, m_params.backBufferFormat};
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        // Scenes do not nest: a second BeginScene is refused, and so is an EndScene without one.
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = false;
        // A scene exists only once something was drawn in 3D. Present shows nothing but the back
        // buffer, so the rendering has to be in it by the end of this call.
        if (m_scene && SDL_GL_MakeCurrent(m_window, m_context) == 0) {
            DriverScope driver;
            m_scene->Finish(m_backBuffer);
        }
        return D3D_OK;
    }
    HRESULT SetMaterial(const Material& material) override
    {
        m_material = material;
        return D3D_OK;
    }
    HRESULT GetMaterial(Material* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = m_material;
        return D3D_OK;
    }
    HRESULT SetLight(uint32_t index, const Light& light) override
    {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        m_lights[index] = light;
        return D3D_OK;
    }
    HRESULT GetLight(uint32_t index, Light* out) override
    {
        if (index >= kMaxLights || !out)
            return D3DERR_INVALIDCALL;
        *out = m_lights[index];
        return D3D_OK;
    }
    HRESULT LightEnable(uint32_t index, bool enable) override
    {
        if (index >= kMaxLights)
            return D3DERR_INVALIDCALL;
        m_lightsOn[index] = enable;
        return D3D_OK;
    }
    HRESULT SetVertexShader(uint32_t fvf) override
    {
        // Holds either a vertex layout code or a handle from CreateVertexShader; Draw tells them
        // apart with IsShaderHandle. Nothing is checked here, so an unknown handle shows up as a
        // refused draw.
        m_fvf = fvf;
        return D3D_OK;
    }
    HRESULT CreateVertexShader(const VertexElement* declaration, uint32_t count, const char* source, uint32_t* handle) override;
    HRESULT DeleteVertexShader(uint32_t handle) override;
    HRESULT SetVertexShaderConstant(uint32_t first, const void* data, uint32_t count) override
    {
        // Written without first + count, which could wrap round. A constant is four floats, 16
        // bytes, so first 2 and count 3 fill elements 8 to 19.
        if (!data || first > kShaderConstants || count > kShaderConstants - first)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_constants[first * 4], data, count * 16);
        return D3D_OK;
    }
    HRESULT GetVertexShaderConstant(uint32_t first, void* data, uint32_t count) override
    {
        if (!data || first > kShaderConstants || count > kShaderConstants - first)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, &m_constants[first * 4], count * 16);
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override
    {
        // The caller passes no vertex count, so it follows from the kind and number of primitives:
        // 2 triangles of a list read 6 vertices.
        return Draw(type, primitiveCount, vertices, VerticesOf(type, primitiveCount), stride, nullptr);
    }
    HRESULT DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount, const uint16_t* indices,
                                   const void* vertices, uint32_t stride) override
    {
        if (!indices)
            return D3DERR_INVALIDCALL;
        // Every index must lie inside the vertices given.
        const uint32_t n = VerticesOf(type, primitiveCount);
        for (uint32_t i = 0; i < n; ++i)
            if (indices[i] < minIndex || indices[i] >= minIndex + vertexCount)
                return D3DERR_INVALIDCALL;
        // Indices count from the start of the vertices and not from minIndex, so Draw is told of
        // the skipped ones as well: minIndex 4 and vertexCount 3 allow the indices 4 to 6 and make
        // 7 vertices.
        return Draw(type, primitiveCount, vertices, minIndex + vertexCount, stride, indices);
    }
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t /*usage*/, uint32_t fvf, Pool /*pool*/, VertexBuffer** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = VertexBuffer::Create(length, fvf);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t /*usage*/, Format format, Pool /*pool*/, IndexBuffer** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = IndexBuffer::Create(length, format);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override { return m_streams.SetStreamSource(stream, buffer, stride); }
    HRESULT SetIndices(IndexBuffer* buffer, uint32_t baseVertex) override { return m_streams.SetIndices(buffer, baseVertex); }
    HRESULT DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override
    {
        // Resolve turns the bound buffer and the range into a vertex pointer and count, after
        // which the draw is the same as one from memory. Its error goes back to the caller
        // unchanged.
        const HRESULT r = m_streams.Resolve(type, startVertex, primitiveCount, &m_streamDraw);
        return r != D3D_OK ? r : Draw(type, primitiveCount, m_streamDraw.vertices, m_streamDraw.vertexCount, m_streams.Stride(), nullptr);
    }
    HRESULT DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) override
    {
        const HRESULT r = m_streams.ResolveIndexed(type, minIndex, vertexCount, startIndex, primitiveCount, &m_streamDraw);
        // Calls Draw directly and not through DrawIndexedPrimitiveUP, because the resolved
        // pointer, count and indices already belong together and need no minIndex.
        return r != D3D_OK ? r : Draw(type, primitiveCount, m_streamDraw.vertices, m_streamDraw.vertexCount, m_streams.Stride(), m_streamDraw.indices.data());
    }
    HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    HRESULT SetViewport(const Viewport& viewport) override
    {
        m_viewport = viewport;
        return D3D_OK;
    }
    HRESULT GetViewport(Viewport* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = m_viewport;
        return D3D_OK;
    }
    HRESULT SetTransform(uint32_t state, const Matrix& m) override
    {
        // The state code is a map key, so no code is refused. One that was never set reads as
        // identity, which Draw counts on for world, view and projection.
        m_transforms[state] = m;
        return D3D_OK;
    }
    HRESULT GetTransform(uint32_t state, Matrix* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        auto it = m_transforms.find(state);
        *out = it == m_transforms.end() ? Matrix::Identity() : it->second;
        return D3D_OK;
    }
    HRESULT SetRenderState(uint32_t state, uint32_t value) override
    {
        // The state tables start as zeros and not with Direct3D's own defaults, so a state that
        // was never set reaches the scene as 0.
        if (state >= m_renderStates.size())
            return D3DERR_INVALIDCALL;
        m_renderStates[state] = value;
        return D3D_OK;
    }
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        if (stage >= m_stageStates.size() || type >= m_stageStates[0].size())
            return D3DERR_INVALIDCALL;
        m_stageStates[stage][type] = value;
        return D3D_OK;
    }
    HRESULT SetTexture(uint32_t stage, Texture* texture) override
    {
        if (stage >= m_textures.size())
            return D3DERR_INVALIDCALL;
        // The new reference is taken before the old one is dropped. If the same texture is set
        // again while the device holds its last reference, the other order would destroy it before
        // it is stored.
        if (texture)
            texture->AddRef();
        if (m_textures[stage])
            m_textures[stage]->Release();
        m_textures[stage] = texture;
        return D3D_OK;
    }
    HRESULT CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* destination, const Point* points) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t /*usage*/, Format format, Pool /*pool*/, Texture** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = Texture::Create(width, height, levels, format);
        return *out ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Takes effect at the next Present. Turning it off leaves the last kept frame readable.
    void SetKeepPresentedFrame(bool keep) override { m_keepFrame = keep; }
    bool GetPresentedFrame(std::vector<uint32_t>& pixels, int& width, int& height) const override
    {
        // Empty until a Present has run with keeping turned on. Pixels are 0x00RRGGBB, top row
        // first, in the size of the window's drawable area, which need not be that of the back
        // buffer.
        if (m_frame.empty())
            return false;
        pixels = m_frame;
        width = m_frameWidth;
        height = m_frameHeight;
        return true;
    }
    WindowHandle GetWindow() const override { return m_window; }

private:
    ~GlDevice() override;
    bool MakeBackBuffer(const PresentParameters& params);
    static uint32_t VerticesOf(PrimitiveType type, uint32_t count) { return PrimitiveVertices(type, count); }
    HRESULT Draw(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indices);
    void DropScene();

    WindowHandle m_window = nullptr;
    // Tells the destructor whether to destroy the window; one handed in by the caller is left to
    // the caller.
    bool m_ownWindow = false;
    SDL_GLContext m_context = nullptr;
    GlFunctions m_gl;
    // Doubles as the mark of how far Create got: the screen texture and vertex array are made
    // after the program, so the destructor frees them only when this is not 0.
    GLuint m_program = 0;
    GLuint m_vertexArray = 0;
    GLuint m_screenTexture = 0;
    uint32_t m_screenTextureWidth = 0; // the size its storage was made for
    uint32_t m_screenTextureHeight = 0;
    std::vector<uint32_t> m_screenPixels; // a 16-bit screen widened for the upload, kept between frames
    PresentParameters m_params;
    Caps m_caps;
    // The two surfaces are made as a pair with the same size and format, as Present exchanges
    // their contents.
    Surface* m_backBuffer = nullptr;
    Surface* m_frontBuffer = nullptr;
    bool m_inScene = false;
    Viewport m_viewport;
    std::map<uint32_t, Matrix> m_transforms;
    std::array<uint32_t, 256> m_renderStates = {};
    std::array<std::array<uint32_t, 32>, 8> m_stageStates = {};
    std::array<Texture*, 8> m_textures = {};
    uint32_t m_fvf = 0;
    StreamBindings m_streams;
    StreamDraw m_streamDraw; // kept so buffer draws reuse its index store
    Material m_material;
    std::array<Light, kMaxLights> m_lights{};
    std::array<bool, kMaxLights> m_lightsOn{};
    GlScene* m_scene = nullptr; // made by the first 3D draw
    // Draw needs both parts: the declaration to work out the vertex size and describe the stream,
    // and the program to run.
    struct VertexShaderRecord {
        uint32_t program = 0;
        std::vector<VertexElement> declaration;
    };
    std::map<uint32_t, VertexShaderRecord> m_shaders; // by handle
    uint32_t m_nextShader = 1;
    std::array<float, kShaderConstants * 4> m_constants = {};
    // Set when the scene could not be made, so that later draws fail at once instead of trying
    // each time. DropScene clears it.
    bool m_sceneFailed = false;
    bool m_keepFrame = false;
    std::vector<uint32_t> m_frame;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
};

// Returns 0 on failure, with the message sent to the debug output and the shader object already
// deleted, so the caller has to clean up only what is not 0.
GLuint CompileShader(const GlFunctions& gl, GLenum kind, const char* source)
{
    GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, and one byte larger than the length given to GL, so the text is terminated
        // even if no log comes back.
        char log[512] = {};
        gl.GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        DebugPrintf("Screen shader failed: %s\n", log);
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

// Builds the device step by step on one object. After a failure Release leads to the destructor,
// which tells from null and zero members what exists, so a new step must store its result in the
// device as soon as it has one. out is written only on full success.
HRESULT GlDevice::Create(WindowHandle window, const PresentParameters& params, const Caps& caps, Device** out)
{
    DriverScope driver;
    GlDevice* d = new (std::nothrow) GlDevice();
    if (!d)
        return E_OUTOFMEMORY;
    d->m_params = params;
    d->m_caps = caps;
    if (!window) {
        // SDL chooses the window's pixel format when it creates the window, so the attributes must
        // be set before. A window passed in by the caller has to be made after the same call.
        SetWindowContextAttributes();
        // Fullscreen here keeps the desktop's own display mode. Present stretches the image over
        // it, so a 640 by 480 back buffer fills a larger desktop.
        uint32_t flags = SDL_WINDOW_OPENGL | (params.windowed ? 0u : static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP));
        window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  static_cast<int>(params.backBufferWidth ? params.backBufferWidth : 800),
                                  static_cast<int>(params.backBufferHeight ? params.backBufferHeight : 600), flags);
        if (!window) {
            DebugPrintf("Window creation failed: %s\n", SDL_GetError());
            d->Release();
            return D3DERR_NOTAVAILABLE;
        }
        d->m_ownWindow = true;
    }
    d->m_window = window;
    d->m_context = SDL_GL_CreateContext(window);
    // SDL makes a new context current, which LoadFunctions needs. The test runs from left to
    // right, so nothing is looked up when there is no context.
    if (!d->m_context || !LoadFunctions(d->m_gl)) {
        DebugPrintf("OpenGL context failed: %s\n", SDL_GetError());
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    // Present does not wait for the display's refresh, so the pace of the frames is up to the
    // caller.
    SDL_GL_SetSwapInterval(0);
    const GlFunctions& gl = d->m_gl;
    GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs && fs) {
        d->m_program = gl.CreateProgram();
        gl.AttachShader(d->m_program, vs);
        gl.AttachShader(d->m_program, fs);
        gl.LinkProgram(d->m_program);
        GLint ok = 0;
        gl.GetProgramiv(d->m_program, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.DeleteProgram(d->m_program);
            d->m_program = 0;
        }
    }
    // A linked program no longer needs its shader objects. Deleting them while attached only marks
    // them, and GL frees them with the program. The two tests also clear up when just one of the
    // pair compiled.
    if (vs)
        gl.DeleteShader(vs);
    if (fs)
        gl.DeleteShader(fs);
    if (!d->m_program) {
        d->Release();
        return D3DERR_NOTAVAILABLE;
    }
    // The core profile draws only with a vertex array bound, even when the shader reads no
    // attributes, so an empty one is made for Present.
    gl.GenVertexArrays(1, &d->m_vertexArray);
    gl.GenTextures(1, &d->m_screenTexture);
    gl.BindTexture(GL_TEXTURE_2D, d->m_screenTexture);
    // GL's default minifying filter wants mipmaps, and with level 0 alone the texture would be
    // incomplete and sample as black. Nearest also keeps pixels unblended when the window has
    // another size than the image.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!d->MakeBackBuffer(params)) {
        d->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = d;
    return D3D_OK;
}

// Makes both surfaces for Create and Reset, and sets m_params and the viewport to match. The steps
// that can fail come before the members change, so after false the earlier surfaces and parameters
// are still in place.
bool GlDevice::MakeBackBuffer(const PresentParameters& params)
{
    PresentParameters p = params;
    // If either side is 0, both are taken from the window: 0 by 480 in an 800 by 600 window gives
    // 800 by 600. The floor of 1 covers a window that reports no area. The size goes into the
    // copy, so the caller's parameters do not change.
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        p.backBufferWidth = static_cast<uint32_t>(std::max(w, 1));
        p.backBufferHeight = static_cast<uint32_t>(std::max(h, 1));
    }
    if (!IsDisplayFormat(p.backBufferFormat))
        return false;
    Surface* s = Surface::Create(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat);
    Surface* f = Surface::Create(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat);
    // One may have been made without the other, so each is released by itself.
    if (!s || !f) {
        if (s)
            s->Release();
        if (f)
            f->Release();
        return false;
    }
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_frontBuffer)
        m_frontBuffer->Release();
    m_backBuffer = s;
    m_frontBuffer = f;
    m_params = p;
    // New surfaces bring a viewport over the whole image; one set before a Reset is lost and must
    // be set again.
    m_viewport = {0, 0, p.backBufferWidth, p.backBufferHeight, 0.0f, 1.0f};
    return true;
}

// Also runs for the half-built devices of Create, hence the test on each member. The scene and the
// programs must go while the context is current, then the context itself, and the window last
// because the context was made for it.
GlDevice::~GlDevice()
{
    DriverScope driver;
    for (Texture*& t : m_textures)
        if (t) {
            t->Release();
            t = nullptr;
        }
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_frontBuffer)
        m_frontBuffer->Release();
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, m_context);
        delete m_scene;
        m_scene = nullptr;
        // Frees the programs of the shaders that the caller has not deleted.
        for (const auto& [handle, shader] : m_shaders)
            DeleteVertexProgram(shader.program);
        if (m_program) {
            m_gl.DeleteProgram(m_program);
            m_gl.DeleteTextures(1, &m_screenTexture);
            m_gl.DeleteVertexArrays(1, &m_vertexArray);
        }
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_ownWindow && m_window)
        SDL_DestroyWindow(m_window);
}

HRESULT GlDevice::Reset(PresentParameters* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    // The scene was made in the size of the old back buffer, so it is dropped, and the next Draw
    // makes one in the size then in force. Render states, textures, transforms and shaders stay
    // set.
    DropScene();
    return MakeBackBuffer(*params) ? D3D_OK : D3DERR_INVALIDCALL;
}

void GlDevice::DropScene()
{
    if (m_scene && SDL_GL_MakeCurrent(m_window, m_context) == 0) {
        DriverScope driver;
        delete m_scene;
    }
    m_scene = nullptr;
    // Gives the next Draw a fresh attempt after a scene could not be made, perhaps in another
    // size.
    m_sceneFailed = false;
}

HRESULT GlDevice::CreateVertexShader(const VertexElement* declaration, uint32_t count, const char* source, uint32_t* handle)
{
    if (!declaration || !source || !handle || count == 0 || count > kMaxShaderInputs)
        return D3DERR_INVALIDCALL;
    // One bit for each register seen: after registers 0 and 3 it is binary 1001, and another
    // element for 3 is refused. The range test stands first in the condition, so a register is
    // checked before it becomes a shift count.
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const VertexElement& e = declaration[i];
        if (e.reg >= kMaxShaderInputs || e.floats == 0 || e.floats > 4 || (used & (1u << e.reg)))
            return D3DERR_INVALIDCALL;
        used |= 1u << e.reg;
    }
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
        return D3DERR_INVALIDCALL;
    DriverScope driver;
    VertexShaderRecord r;
    r.program = CompileVertexProgram(source, declaration, count);
    if (!r.program)
        return D3DERR_INVALIDCALL;
    // Copied because the caller's array need not outlive this call, while Draw reads the
    // declaration each time the shader is used.
    r.declaration.assign(declaration, declaration + count);
    *handle = m_nextShader;
    // Handles are 1, 3, 5 and so on, and a deleted one is not handed out again. Direct3D 8 layout
    // codes leave the lowest bit clear, so both kinds can share m_fvf. An even step is what keeps
    // them apart.
    m_nextShader += 2;
    m_shaders[*handle] = std::move(r);
    return D3D_OK;
}

HRESULT GlDevice::DeleteVertexShader(uint32_t handle)
{
    auto it = m_shaders.find(handle);
    if (it == m_shaders.end())
        return D3DERR_INVALIDCALL;
    if (SDL_GL_MakeCurrent(m_window, m_context) == 0) {
        DriverScope driver;
        DeleteVertexProgram(it->second.program);
    }
    m_shaders.erase(it);
    // The device must not go on naming a shader that is gone, so the selection returns to 0, its
    // value in a new device.
    if (m_fvf == handle)
        m_fvf = 0;
    return D3D_OK;
}

// The common end of the four draw calls. It checks the input, makes the scene if there is none and
// hands over the current state; indices is null for an unindexed draw.
HRESULT GlDevice::Draw(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indices)
{
    // With a vertex shader the stream is its declaration's registers.
    const VertexShaderRecord* shader = nullptr;
    uint32_t size = VertexSize(m_fvf);
    if (IsShaderHandle(m_fvf)) {
        auto it = m_shaders.find(m_fvf);
        shader = it == m_shaders.end() ? nullptr : &it->second;
        // A shader's vertex size is the sum of its elements: one of 3 floats and one of 2 make 12
        // + 8 = 20 bytes. A handle that is not in the map leaves 0, which the check below refuses.
        size = 0;
        if (shader)
            for (const VertexElement& e : shader->declaration)
                size += e.floats * 4;
    }
    // The stride may be larger than the vertex, as when a vertex carries extra data, but a smaller
    // one would make neighbouring vertices overlap.
    if (!vertices || !size || stride < size || primitiveCount == 0 || VerticesOf(type, primitiveCount) == 0)
        return D3DERR_INVALIDCALL;
    if (!m_inScene || m_sceneFailed || SDL_GL_MakeCurrent(m_window, m_context) != 0)
        return D3DERR_INVALIDCALL;
    DriverScope driver;
    // Made on demand, so a program that only fills the back buffer itself does without a scene.
    if (!m_scene) {
        const SurfaceDesc d = m_backBuffer->GetDesc();
        m_scene = GlScene::Create(d.width, d.height);
        if (!m_scene) {
            m_sceneFailed = true;
            return D3DERR_INVALIDCALL;
        }
    }
    SceneState st;
    // The tables go by pointer, so st is good for this call only. The matrices are copied through
    // GetTransform, which supplies identity for those never set.
    st.renderStates = &m_renderStates;
    st.stageStates = &m_stageStates;
    st.textures = &m_textures;
    GetTransform(TS_WORLD, &st.world);
    GetTransform(TS_VIEW, &st.view);
    GetTransform(TS_PROJECTION, &st.projection);
    st.viewport = m_viewport;
    st.fvf = m_fvf;
    st.material = &m_material;
    st.lights = &m_lights;
    st.lightsOn = &m_lightsOn;
    // For a plain vertex layout these fields keep the defaults of SceneState.
    if (shader) {
        st.program = shader->program;
        st.declaration = shader->declaration.data();
        st.declarationCount = static_cast<uint32_t>(shader->declaration.size());
        st.constants = m_constants.data();
    }
    m_scene->Draw(st, m_backBuffer, type, primitiveCount, vertices, vertexCount, stride, indices);
    return D3D_OK;
}

HRESULT GlDevice::Present()
{
    DriverScope driver;
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
        return D3DERR_DEVICELOST;
    const GlFunctions& gl = m_gl;
    // The code below changes the active texture unit, the bound texture, the program and the
    // vertex array, so what the scene remembers of them would no longer be true.
    if (m_scene)
        m_scene->ForgetBindings();
    const SurfaceDesc desc = m_backBuffer->GetDesc();
    // A 16-bit screen is widened here, row by row, to the bytes the texture holds: the driver's
    // own conversion of 16-bit pixels costs several times as much.
    const uint8_t* pixels = m_backBuffer->Bits();
    // GL counts the row length in pixels and not in bytes: a pitch of 2560 at 4 bytes a pixel is
    // 640.
    GLint rowLength = static_cast<GLint>(m_backBuffer->Pitch() / BytesPerPixel(desc.format));
    // An X8R8G8B8 pixel lies in memory as blue, green, red and padding, which is the order GL_BGRA
    // names for bytes.
    GLenum format = GL_BGRA;
    if (desc.format != FMT_X8R8G8B8) {
        format = GL_RGBA;
        // The vector keeps its memory while the size stays the same, so a steady screen costs no
        // allocation for each frame.
        m_screenPixels.resize(static_cast<size_t>(desc.width) * desc.height);
        for (uint32_t y = 0; y < desc.height; ++y)
            WidenScreenRow(m_backBuffer->Bits() + static_cast<size_t>(y) * m_backBuffer->Pitch(), desc.format, desc.width,
                           &m_screenPixels[static_cast<size_t>(y) * desc.width]);
        pixels = reinterpret_cast<const uint8_t*>(m_screenPixels.data());
        // The widened rows lie close together, without the padding the surface's pitch may have.
        rowLength = static_cast<GLint>(desc.width);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, m_screenTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Makes GL step over any padding at the end of a surface row; without it the picture would
    // slant whenever the pitch exceeds the width.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    // The storage is made once per size: making it anew each frame costs the driver an allocation
    // and a clear of the whole screen.
    if (m_screenTextureWidth != desc.width || m_screenTextureHeight != desc.height) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), 0, format,
                      GL_UNSIGNED_BYTE, pixels);
        m_screenTextureWidth = desc.width;
        m_screenTextureHeight = desc.height;
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), format,
                         GL_UNSIGNED_BYTE, pixels);
    }
    // This setting belongs to the context and would skew later uploads that expect rows without
    // padding.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    int w = 0, h = 0;
    // Asked anew each frame and in pixels, as the window may have been resized, and on
    // high-density displays the drawable area is larger than the window's nominal size. The back
    // buffer's size serves when no area is reported.
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    if (w <= 0 || h <= 0) {
        w = static_cast<int>(desc.width);
        h = static_cast<int>(desc.height);
    }
    gl.Viewport(0, 0, w, h);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(m_program);
    // Points the sampler at unit 0, where the screen texture was bound above.
    gl.Uniform1i(gl.GetUniformLocation(m_program, "screenImage"), 0);
    gl.BindVertexArray(m_vertexArray);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
    // Read back before the swap, because the contents of GL's back buffer are undefined after it.
    if (m_keepFrame) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        m_frame.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (int y = 0; y < h; ++y) {
            // GL returns the bottom row first, so the rows are taken in reverse: with h = 480, row
            // 0 of the kept frame comes from row 479.
            const uint8_t* src = rgba.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 4;
            uint32_t* dst = m_frame.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int x = 0; x < w; ++x)
                dst[x] = (uint32_t(src[4 * x]) << 16) | (uint32_t(src[4 * x + 1]) << 8) | src[4 * x + 2];
        }
        m_frameWidth = w;
        m_frameHeight = h;
    }
    m_backBuffer->dirty = false;
    // A back buffer that is still locked keeps its pixels where the lock points.
    m_backBuffer->SwapContents(*m_frontBuffer);
    SDL_GL_SwapWindow(m_window);
    // GL keeps an error until it is asked for, so one raised by earlier calls in this context can
    // surface here. The frame has been handed to the window by then in either case.
    return gl.GetError() == GL_NO_ERROR ? D3D_OK : E_FAIL;
}

// Works on two targets. The scene, if there is one and it is open, gets the flags as they are; the
// CPU back buffer gets the colour, and a call without CLEAR_TARGET stops before it. A clear that
// comes before the first 3D draw therefore reaches the back buffer alone.
HRESULT GlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t /*stencil*/)
{
    if (m_scene && m_inScene && SDL_GL_MakeCurrent(m_window, m_context) == 0) {
        DriverScope driver;
        m_scene->Clear(flags, argb, z, m_viewport);
    }
    if (!(flags & CLEAR_TARGET) || !m_backBuffer)
        return D3D_OK;
    const SurfaceDesc desc = m_backBuffer->GetDesc();
    const uint32_t bpp = BytesPerPixel(desc.format);
    // The colour is converted to the surface's format once and then copied as bytes, so one loop
    // serves 2 and 4 bytes a pixel.
    uint8_t pixel[4] = {};
    PackPixel(pixel, desc.format, argb);
    // Only the viewport is cleared, so a 3D view leaves the screen around it alone.
    const uint64_t x0 = std::min<uint64_t>(m_viewport.x, desc.width), y0 = std::min<uint64_t>(m_viewport.y, desc.height);
    // Taken in 64 bits, so that a huge width cannot wrap round. On a screen 640 wide, a viewport
    // at 600 with width 100 clears columns 600 to 639; one that starts at 700 is held at 640 and
    // clears nothing.
    const uint64_t x1 = std::min<uint64_t>(x0 + m_viewport.width, desc.width), y1 = std::min<uint64_t>(y0 + m_viewport.height, desc.height);
    for (uint64_t y = y0; y < y1; ++y) {
        uint8_t* row = m_backBuffer->Bits() + static_cast<size_t>(y) * m_backBuffer->Pitch();
        for (uint64_t x = x0; x < x1; ++x)
            std::memcpy(row + x * bpp, pixel, bpp);
    }
    m_backBuffer->dirty = true;
    return D3D_OK;
}

// Copies rectangles between surfaces of one format. There is no scaling, conversion or clipping: a
// rectangle that does not fit is refused and not cut down.
HRESULT GlDevice::CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* destination, const Point* points)
{
    if (!source || !destination || source->IsLocked() || destination->IsLocked())
        return D3DERR_INVALIDCALL;
    const SurfaceDesc sd = source->GetDesc(), dd = destination->GetDesc();
    if (sd.format != dd.format)
        return D3DERR_INVALIDCALL;
    const uint32_t bpp = BytesPerPixel(sd.format);
    Rect whole{0, 0, static_cast<int32_t>(sd.width), static_cast<int32_t>(sd.height)};
    // No list means the whole surface once, whatever count says. points can still give its place;
    // without points a rectangle lands at its own coordinates.
    if (!rects) {
        rects = &whole;
        count = 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        const Point p = points ? points[i] : Point{r.left, r.top};
        // Empty and inverted rectangles are refused here too, so w and h are at least 1 below.
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > static_cast<int32_t>(sd.width) ||
            r.bottom > static_cast<int32_t>(sd.height))
            return D3DERR_INVALIDCALL;
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        // The 64-bit sum cannot overflow for a large x. With w = 100 and a destination 640 wide, x
        // = 540 still fits and 541 does not.
        if (p.x < 0 || p.y < 0 || int64_t(p.x) + w > int64_t(dd.width) || int64_t(p.y) + h > int64_t(dd.height))
            return D3DERR_INVALIDCALL;
        // Through a copy, so that overlapping rectangles of one surface come out right.
        const size_t rowBytes = static_cast<size_t>(w) * bpp;
        std::vector<uint8_t> block(rowBytes * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(block.data() + rowBytes * y, source->Bits() + static_cast<size_t>(r.top + y) * source->Pitch() + r.left * bpp,
                        rowBytes);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(destination->Bits() + static_cast<size_t>(p.y + y) * destination->Pitch() + p.x * bpp,
                        block.data() + rowBytes * y, rowBytes);
    }
    destination->dirty = true;
    return D3D_OK;
}

// Offers OpenGL as a single HAL adapter with number 0. Probe has to succeed before the other
// methods are used, since it fills the identifier, desktop mode and capabilities they return;
// Direct3DCreate8 sees to that.
class GlDirect3D final : public Direct3D {
public:
    bool Probe();

    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t /*flags*/, AdapterIdentifier* out) override
    {
        if (adapter != 0 || !out)
            return D3DERR_INVALIDCALL;
        *out = m_identifier;
        return D3D_OK;
    }
    // The display is not asked for its modes. They can be offered regardless, because Present
    // stretches a back buffer of another size to the window.
    uint32_t GetAdapterModeCount(uint32_t adapter) override { return adapter == 0 ? static_cast<uint32_t>(kClassicModes.size()) : 0; }
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) override
    {
        if (adapter != 0 || !out || mode >= kClassicModes.size())
            return D3DERR_INVALIDCALL;
        *out = {kClassicModes[mode][0], kClassicModes[mode][1], 60, FMT_R5G6B5};
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) override
    {
        if (adapter != 0 || !out)
            return D3DERR_INVALIDCALL;
        *out = m_desktop;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* out) override
    {
        if (adapter != 0 || !out)
            return D3DERR_INVALIDCALL;
        if (type != DEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        *out = m_caps;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat, bool /*windowed*/) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // Display and back buffer must have the same format, so a 16-bit display cannot be paired
        // with a 32-bit back buffer.
        return IsDisplayFormat(displayFormat) && displayFormat == backBufferFormat ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, DeviceType type, Format /*adapterFormat*/, uint32_t usage, ResourceType rtype, Format checkFormat) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // Depth use is decided first, whatever the resource type; a colour format asked about with
        // this flag is refused.
        if (usage & USAGE_DEPTHSTENCIL)
            return IsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (rtype == RTYPE_TEXTURE || rtype == RTYPE_SURFACE)
            return BytesPerPixel(checkFormat) != 0 && checkFormat != FMT_P8 && checkFormat != FMT_A8 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(uint32_t adapter, DeviceType type, Format /*adapterFormat*/, Format renderTargetFormat, Format depthStencilFormat) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        return IsDisplayFormat(renderTargetFormat) && IsDepthFormat(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateDevice(uint32_t adapter, DeviceType type, WindowHandle window, uint32_t /*behaviourFlags*/, PresentParameters* params,
                         Device** out) override
    {
        if (!out || !params)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (adapter != 0 || type != DEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // params is read and not written back: a size of 0 is settled inside the device, and the
        // caller learns the result from GetDisplayMode or from the back buffer.
        return GlDevice::Create(window, *params, m_caps, out);
    }

private:
    ~GlDirect3D() override = default;

    AdapterIdentifier m_identifier;
    DisplayMode m_desktop;
    Caps m_caps;
};

void CopyText(char (&dst)[512], const char* src)
{
    // The array reference fixes the length at compile time, and snprintf ends the text within it:
    // more than 511 characters are cut, and a null source gives an empty text.
    std::snprintf(dst, sizeof dst, "%s", src ? src : "");
}

bool GlDirect3D::Probe()
{
    DriverScope driver;
    // One short-lived hidden window and context tell whether OpenGL starts at all, and what it is.
    SetWindowContextAttributes();
    SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) {
        DebugPrintf("OpenGL window failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    // Serves this short-lived context only. Each device loads a set of its own for the context it
    // draws with.
    GlFunctions gl;
    bool ok = c && LoadFunctions(gl);
    if (ok) {
        const char* vendor = reinterpret_cast<const char*>(gl.GetString(GL_VENDOR));
        const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
        const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
        // The strings belong to GL, so they are copied while the context still exists.
        CopyText(m_identifier.description, renderer);
        std::string driver = std::string(vendor ? vendor : "") + " " + (version ? version : "");
        CopyText(m_identifier.driver, driver.c_str());
    } else {
        DebugPrintf("OpenGL context failed: %s\n", SDL_GetError());
    }
    if (c)
        SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    if (!ok)
        return false;

    SDL_DisplayMode desk{};
    // If SDL gives no usable answer, a plain 1024 by 768 desktop is assumed, so that a machine
    // with working OpenGL is not turned away over it.
    if (SDL_GetDesktopDisplayMode(0, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
        desk.w = 1024;
        desk.h = 768;
        desk.refresh_rate = 60;
    }
    // The desktop is reported at 16 bits per pixel: the screen is a 16-bit image on our side.
    m_desktop = {static_cast<uint32_t>(desk.w), static_cast<uint32_t>(desk.h), static_cast<uint32_t>(std::max(desk.refresh_rate, 0)), FMT_R5G6B5};
    m_caps.deviceType = DEVTYPE_HAL;
    m_caps.caps2 = CAPS2_CANRENDERWINDOWED;
    m_caps.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_PUREDEVICE;
    m_caps.textureOpCaps = 0;
    // Four stages are announced although the device stores state for eight, and no optional
    // texture operations at all. Callers should choose their effects by these values.
    m_caps.maxSimultaneousTextures = 4;
    m_caps.vertexShaderVersion = VS_VERSION_1_1;
    m_caps.maxTextureWidth = 4096;
    m_caps.maxTextureHeight = 4096;
    return true;
}

} // namespace

// The attributes are global to SDL and count for windows and contexts created afterwards, so this
// has to come before the window. Version 3.3 core fits the 330 core shaders above.
void SetWindowContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Null removes the factory, and Direct3DCreate8 goes back to OpenGL. The variable has no lock, so
// change it while no other thread is creating objects.
void SetDirect3DFactory(Direct3DFactory factory) { g_factory = factory; }

Direct3D* Direct3DCreate8(uint32_t sdkVersion)
{
    // The factory is asked before the version check and before video starts, so a test double sees
    // whatever number was passed and can run without SDL video. Its null result goes to the caller
    // as it is.
    if (g_factory)
        return g_factory(sdkVersion);
    // The version is compared first, so a wrong one does not start the video subsystem.
    if (sdkVersion != D3D_SDK_VERSION || !StartVideo())
        return nullptr;
    GlDirect3D* d3d = new (std::nothrow) GlDirect3D();
    if (!d3d)
        return nullptr;
    // Without a successful probe the object has nothing valid to report, so it is released and the
    // caller gets null. Otherwise the caller owns the returned reference.
    if (!d3d->Probe()) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

} // namespace platform::gl
