// The device's 3D drawing: an off-screen framebuffer (colour and depth) the size of the back
// buffer, one shader program for the fixed-function state, and the copy of each drawn viewport
// back into the CPU-side back buffer at the end of the scene. Needs the device's context current.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gl/D3D8.h"

namespace platform::gl {

// What a draw reads of the device state.
struct SceneState {
    const std::array<uint32_t, 256>* renderStates = nullptr;
    const std::array<std::array<uint32_t, 32>, 8>* stageStates = nullptr;
    const std::array<Texture*, 8>* textures = nullptr;
    Matrix world, view, projection;
    Viewport viewport;
    uint32_t fvf = 0;
    const Material* material = nullptr;
    const std::array<Light, kMaxLights>* lights = nullptr;
    const std::array<bool, kMaxLights>* lightsOn = nullptr;
    // A vertex shader in place of the fixed transform and lighting (0: none), its inputs and its
    // constant registers.
    uint32_t program = 0;
    const VertexElement* declaration = nullptr;
    uint32_t declarationCount = 0;
    const float* constants = nullptr; // kShaderConstants x 4
};

// A vertex shader of ours (see Device::CreateVertexShader) linked with the texture stages: the
// program, or 0 when it does not compile. Needs the context current.
uint32_t CompileVertexProgram(const char* source, const VertexElement* declaration, uint32_t count);
void DeleteVertexProgram(uint32_t program);

class GlScene {
public:
    // Null when the framebuffer or the program cannot be made.
    static GlScene* Create(uint32_t width, uint32_t height);
    ~GlScene();
    GlScene(const GlScene&) = delete;
    GlScene& operator=(const GlScene&) = delete;

    // The first draw into a viewport in a scene takes that part of the back buffer as its
    // background and clears its depth, except where an earlier viewport of the scene drew.
    void Draw(const SceneState& state, Surface* backBuffer, PrimitiveType type, uint32_t primitiveCount, const void* vertices,
              uint32_t vertexCount, uint32_t stride, const uint16_t* indices);
    // Clears what a scene already drew in the viewport (the back buffer is cleared by the device).
    void Clear(uint32_t flags, uint32_t argb, float z, const Viewport& viewport);
    // Copies every viewport drawn since the last call into the back buffer.
    void Finish(Surface* backBuffer);
    // Someone else used the context (the device's present): the next draw binds everything again.
    void ForgetBindings();

private:
    struct ProgramUniforms;
    GlScene() = default;
    bool Begin(const Viewport& v, Surface* backBuffer);
    ProgramUniforms& UniformsOf(uint32_t program);
    void BindTexture(uint32_t unit, uint32_t name);
    uint32_t Stream(uint32_t target, uint32_t buffer, uint32_t& capacity, uint32_t& used, const void* data, uint32_t bytes, uint32_t align);
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_framebuffer = 0, m_colour = 0, m_depth = 0;
    uint32_t m_program = 0, m_diffuseProgram = 0, m_vertexArray = 0, m_vertexBuffer = 0, m_indexBuffer = 0;
    std::vector<Viewport> m_drawn; // clipped to the framebuffer, none inside earlier ones
    Viewport m_current;            // the one the draw goes to
    // The pixels carried between the back buffer and GL, kept from frame to frame: a screen's
    // worth allocated anew each time costs page faults every frame.
    std::vector<uint32_t> m_staging;
    // Vertices and indices stream into one growing buffer each, orphaned when full.
    uint32_t m_vertexCapacity = 0, m_vertexUsed = 0, m_indexCapacity = 0, m_indexUsed = 0;
    // What is bound in GL now, so that an unchanged draw sends nothing again; kUnknown after
    // someone else used the context.
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    struct Bindings {
        uint32_t framebuffer = kUnknown, program = kUnknown, arrayBuffer = kUnknown, vertexArray = kUnknown, activeUnit = kUnknown;
        uint32_t depthTest = kUnknown, depthFunc = kUnknown, depthMask = kUnknown, blend = kUnknown, blendFactors = kUnknown;
        uint32_t cull = kUnknown, fill = kUnknown;
        uint32_t layoutFvf = kUnknown, layoutProgram = kUnknown, layoutStride = kUnknown;
        std::array<uint32_t, 3> textures{kUnknown, kUnknown, kUnknown};
        Viewport viewport{kUnknown, kUnknown, 0, 0, 0, 0};
    } m_bound;
    std::unordered_map<uint32_t, std::unique_ptr<ProgramUniforms>> m_uniforms; // by program
    std::unordered_map<uint32_t, uint64_t> m_samplerOf;                     // texture name: filters and wraps sent
};

// A texture released while the context may not be current gives its name back here; the next
// draw deletes it.
void ForgetTextureName(uint32_t name);

} // namespace platform::gl
