// The device's 3D drawing over OpenGL 3.3 (entry points through libepoxy). The framebuffer keeps
// the back buffer's row order (row 0 on top), so the shader flips y and the copies need no flip.
#include "platform/gl/GlScene.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/DebugSink.h"

namespace platform::gl {

namespace {

std::vector<uint32_t> g_forgottenNames;

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec2 inUv0;
layout(location = 4) in vec2 inUv1;
layout(location = 5) in vec3 inNormal;
uniform int lit;
uniform vec4 materialDiffuse, materialAmbient, materialEmissive, globalAmbient;
uniform int lightCount;
uniform vec3 lightDirection[4];
uniform vec4 lightDiffuse[4], lightAmbient[4];
uniform mat4 world, view, projection;
uniform int pretransformed;
uniform vec4 viewportRect;
uniform int hasDiffuse, hasSpecular;
out vec4 diffuse;
out vec4 specular;
out vec2 uv0;
out vec2 uv1;
out float eyeDepth;
out float fogFactor;
void main()
{
    fogFactor = 1.0;
    if (pretransformed != 0) {
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        // Screen pixels address pixel centres at whole numbers.
        vec2 ndc = vec2((inPosition.x + 0.5 - viewportRect.x) / viewportRect.z * 2.0 - 1.0,
                        1.0 - (inPosition.y + 0.5 - viewportRect.y) / viewportRect.w * 2.0);
        gl_Position = vec4(ndc * w, inPosition.z * w, w);
        eyeDepth = w;
    } else {
        vec4 eye = view * (world * vec4(inPosition.xyz, 1.0));
        eyeDepth = eye.z;
        gl_Position = projection * eye;
    }
    // Depth 0..1 as the device has it; rows run top down in the framebuffer.
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    gl_Position.y = -gl_Position.y;
    diffuse = hasDiffuse != 0 ? inDiffuse : vec4(1.0);
    if (lit != 0) {
        // Directional lights in world space on the world-turned normal.
        vec3 n = normalize(mat3(world) * inNormal);
        vec3 c = materialEmissive.rgb + globalAmbient.rgb * materialAmbient.rgb;
        for (int i = 0; i < lightCount; ++i)
            c += lightAmbient[i].rgb * materialAmbient.rgb + max(dot(n, -normalize(lightDirection[i])), 0.0) * lightDiffuse[i].rgb * materialDiffuse.rgb;
        diffuse = vec4(clamp(c, 0.0, 1.0), materialDiffuse.a);
    }
    specular = hasSpecular != 0 ? inSpecular : vec4(0.0);
    uv0 = inUv0;
    uv1 = inUv1;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec4 diffuse;
in vec4 specular;
in vec2 uv0;
in vec2 uv1;
in float eyeDepth;
in float fogFactor;
uniform sampler2D texture0, texture1, texture2;
uniform int hasTexture[3];
uniform int texCoordIndex[3];
uniform ivec3 colourOp[3];
uniform ivec3 alphaOp[3];
uniform vec4 bumpMatrix[3];
uniform int alphaTest, alphaFunc;
uniform float alphaRef;
uniform int fogMode;
uniform vec3 fogColour;
uniform vec3 fogParameters;
uniform int specularOn;
out vec4 result;

vec4 Argument(int a, vec4 current, vec4 texel)
{
    int which = a & 15;
    vec4 v = which == 0 ? diffuse : which == 2 ? texel : which == 4 ? specular : current;
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 Operate(int op, vec4 a, vec4 b)
{
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 4) return a * b;
    if (op == 5) return clamp(2.0 * a * b, 0.0, 1.0);
    if (op == 6) return clamp(4.0 * a * b, 0.0, 1.0);
    if (op == 7) return clamp(a + b, 0.0, 1.0);
    if (op == 8) return clamp(a + b - 0.5, 0.0, 1.0);
    if (op == 9) return clamp(2.0 * (a + b - 0.5), 0.0, 1.0);
    if (op == 10) return clamp(a + b - a * b, 0.0, 1.0);
    return a;
}

bool Passes(float alpha)
{
    float a = floor(alpha * 255.0 + 0.5);
    if (alphaFunc == 1) return false;
    if (alphaFunc == 2) return a < alphaRef;
    if (alphaFunc == 3) return a == alphaRef;
    if (alphaFunc == 4) return a <= alphaRef;
    if (alphaFunc == 5) return a > alphaRef;
    if (alphaFunc == 6) return a != alphaRef;
    if (alphaFunc == 7) return a >= alphaRef;
    return true;
}

vec4 Sample(int stage, vec2 uv)
{
    if (hasTexture[stage] == 0) return vec4(1.0);
    return stage == 0 ? texture(texture0, uv) : stage == 1 ? texture(texture1, uv) : texture(texture2, uv);
}

void main()
{
    vec4 current = diffuse;
    vec2 bump = vec2(0.0);
    for (int stage = 0; stage < 3; ++stage) {
        if (colourOp[stage].x <= 1) {
            if (stage > 0) break;
            continue;
        }
        vec2 uv = (texCoordIndex[stage] == 0 ? uv0 : uv1) + bump;
        bump = vec2(0.0);
        vec4 texel = Sample(stage, uv);
        if (colourOp[stage].x == 22) {
            // Bump environment: the stage's (du, dv), turned by its matrix, moves the next
            // stage's lookup; the colour passes through.
            vec4 m = bumpMatrix[stage];
            bump = vec2(m.x * texel.x + m.z * texel.y, m.y * texel.x + m.w * texel.y);
            continue;
        }
        vec3 rgb = Operate(colourOp[stage].x, Argument(colourOp[stage].y, current, texel), Argument(colourOp[stage].z, current, texel)).rgb;
        float a = current.a;
        if (alphaOp[stage].x > 1)
            a = Operate(alphaOp[stage].x, Argument(alphaOp[stage].y, current, texel), Argument(alphaOp[stage].z, current, texel)).a;
        current = vec4(rgb, a);
    }
    if (specularOn != 0)
        current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);
    if (alphaTest != 0 && !Passes(current.a))
        discard;
    if (fogMode != 0) {
        float d = eyeDepth, f = 1.0;
        if (fogMode == 1)
            f = fogParameters.y == fogParameters.x ? 1.0 : (fogParameters.y - d) / (fogParameters.y - fogParameters.x);
        else if (fogMode == 2)
            f = exp(-d * fogParameters.z);
        else if (fogMode == 3)
            f = exp(-(d * fogParameters.z) * (d * fogParameters.z));
        else
            f = fogFactor;
        current.rgb = mix(fogColour, current.rgb, clamp(f, 0.0, 1.0));
    }
    result = current;
}
)";

// Wrapped around a vertex shader of ours: its registers, and the device's conventions on its
// way out (rows top down, depth -w to w).
std::string VertexProgramSource(const char* body, const VertexElement* declaration, uint32_t count)
{
    std::string s = "#version 330 core\n";
    for (uint32_t i = 0; i < count; ++i)
        s += "layout(location = " + std::to_string(declaration[i].reg) + ") in vec4 v" + std::to_string(declaration[i].reg) + ";\n";
    s += "uniform vec4 c[" + std::to_string(kShaderConstants) + "];\n"
         "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "vec4 oD0 = vec4(1.0), oD1 = vec4(0.0), oT0 = vec4(0.0), oT1 = vec4(0.0);\n"
         "float oFog = 1.0;\n"
         "out vec4 diffuse;\nout vec4 specular;\nout vec2 uv0;\nout vec2 uv1;\nout float eyeDepth;\nout float fogFactor;\n"
         "#line 1\n";
    s += body;
    s += "\n#line 100000\n"
         "void main()\n{\n"
         "    VertexShader();\n"
         "    gl_Position = vec4(oPos.x, -oPos.y, 2.0 * oPos.z - oPos.w, oPos.w);\n"
         "    eyeDepth = oPos.w;\n"
         "    diffuse = clamp(oD0, 0.0, 1.0);\n"
         "    specular = clamp(oD1, 0.0, 1.0);\n"
         "    uv0 = oT0.xy;\n"
         "    uv1 = oT1.xy;\n"
         "    fogFactor = clamp(oFog, 0.0, 1.0);\n"
         "}\n";
    return s;
}

GLuint Compile(GLenum kind, const char* source)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        DebugPrintf("Scene shader failed: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A vertex shader linked with the texture stages' fragment shader; 0 when either fails.
GLuint Link(const char* vertexSource)
{
    GLuint program = 0;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            DebugPrintf("Scene shader failed to link\n");
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    return program;
}

GLenum BlendFactor(uint32_t v)
{
    static const GLenum kFactors[] = {GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return v < std::size(kFactors) ? kFactors[v] : GL_ONE;
}

GLenum CompareFunc(uint32_t v)
{
    static const GLenum kFuncs[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < std::size(kFuncs) ? kFuncs[v] : GL_ALWAYS;
}

// Device state numbers read here.
enum : uint32_t {
    kZEnable = 7, kFillMode = 8, kZWrite = 14, kAlphaTest = 15, kSrcBlend = 19, kDestBlend = 20, kCull = 22, kZFunc = 23, kAlphaRef = 24,
    kAlphaFunc = 25, kAlphaBlend = 27, kFogEnable = 28, kSpecular = 29, kFogColour = 34, kFogTableMode = 35, kFogStart = 36, kFogEnd = 37,
    kFogDensity = 38, kLighting = 137, kAmbient = 139, kFogVertexMode = 140,
};
enum : uint32_t { kColourOp = 1, kColourArg1 = 2, kColourArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 5, kAlphaArg2 = 6, kTexCoordIndex = 11,
                  kAddressU = 13, kAddressV = 14, kMagFilter = 16, kMinFilter = 17, kMipFilter = 18,
                  kBumpMatrix00 = 7 };

float AsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

GLint Wrap(uint32_t address) { return address == 2 ? GL_MIRRORED_REPEAT : address == 3 || address == 4 ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Uploads every level of a texture when any of them changed, as 8-bit RGBA.
void Upload(Texture* t)
{
    bool dirty = t->glName == 0;
    for (uint32_t i = 0; i < t->GetLevelCount() && !dirty; ++i) {
        Surface* s = nullptr;
        if (t->GetSurfaceLevel(i, &s) == D3D_OK) {
            dirty = s->dirty;
            s->Release();
        }
    }
    if (!dirty)
        return;
    if (!t->glName) {
        GLuint name = 0;
        glGenTextures(1, &name);
        t->glName = name;
    }
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<uint32_t> rgba;
    for (uint32_t i = 0; i < t->GetLevelCount(); ++i) {
        Surface* s = nullptr;
        if (t->GetSurfaceLevel(i, &s) != D3D_OK)
            break;
        const SurfaceDesc d = s->GetDesc();
        const uint32_t bpp = BytesPerPixel(d.format);
        if (d.format == FMT_V8U8) {
            // Signed du, dv as they are: the bump stage reads them in -1 to 1.
            std::vector<uint8_t> uv(static_cast<size_t>(d.width) * d.height * 2);
            for (uint32_t y = 0; y < d.height; ++y)
                std::memcpy(&uv[static_cast<size_t>(y) * d.width * 2], s->Bits() + static_cast<size_t>(y) * s->Pitch(), static_cast<size_t>(d.width) * 2);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RG8_SNORM, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), 0, GL_RG,
                         GL_BYTE, uv.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            s->dirty = false;
            s->Release();
            continue;
        }
        rgba.resize(static_cast<size_t>(d.width) * d.height);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x) {
                const uint32_t argb = UnpackPixel(s->Bits() + static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * bpp, d.format);
                // Bytes R, G, B, A in memory.
                rgba[static_cast<size_t>(y) * d.width + x] =
                    ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000u);
            }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        s->dirty = false;
        s->Release();
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->GetLevelCount()) - 1);
}

} // namespace

uint32_t CompileVertexProgram(const char* source, const VertexElement* declaration, uint32_t count)
{
    if (!source)
        return 0;
    return Link(VertexProgramSource(source, declaration, count).c_str());
}

void DeleteVertexProgram(uint32_t program)
{
    if (program)
        glDeleteProgram(program);
}

void ForgetTextureName(uint32_t name)
{
    if (name)
        g_forgottenNames.push_back(name);
}

GlScene* GlScene::Create(uint32_t width, uint32_t height)
{
    GlScene* s = new (std::nothrow) GlScene();
    if (!s)
        return nullptr;
    s->m_width = width;
    s->m_height = height;
    glGenTextures(1, &s->m_colour);
    glBindTexture(GL_TEXTURE_2D, s->m_colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &s->m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s->m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glGenFramebuffers(1, &s->m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s->m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->m_colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->m_depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s->m_program = Link(kVertexShader);
    glGenVertexArrays(1, &s->m_vertexArray);
    glGenBuffers(1, &s->m_vertexBuffer);
    glGenBuffers(1, &s->m_indexBuffer);
    if (!complete || !s->m_program) {
        DebugPrintf("3D framebuffer or program failed\n");
        delete s;
        return nullptr;
    }
    return s;
}

GlScene::~GlScene()
{
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_colour);
    glDeleteRenderbuffers(1, &m_depth);
    if (m_program)
        glDeleteProgram(m_program);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteBuffers(1, &m_vertexBuffer);
    glDeleteBuffers(1, &m_indexBuffer);
}

namespace {

// The parts of `r` outside `cut`: up to four rectangles.
void Subtract(const Viewport& r, const Viewport& cut, std::vector<Viewport>& out)
{
    const uint32_t cx0 = std::max(r.x, cut.x), cy0 = std::max(r.y, cut.y);
    const uint32_t cx1 = std::min(r.x + r.width, cut.x + cut.width), cy1 = std::min(r.y + r.height, cut.y + cut.height);
    if (cx0 >= cx1 || cy0 >= cy1) {
        out.push_back(r);
        return;
    }
    if (cy0 > r.y)
        out.push_back({r.x, r.y, r.width, cy0 - r.y, 0, 0});
    if (r.y + r.height > cy1)
        out.push_back({r.x, cy1, r.width, r.y + r.height - cy1, 0, 0});
    if (cx0 > r.x)
        out.push_back({r.x, cy0, cx0 - r.x, cy1 - cy0, 0, 0});
    if (r.x + r.width > cx1)
        out.push_back({cx1, cy0, r.x + r.width - cx1, cy1 - cy0, 0, 0});
}

} // namespace

bool GlScene::Begin(const Viewport& v, Surface* backBuffer)
{
    if (v.width == 0 || v.height == 0 || v.x >= m_width || v.y >= m_height)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const uint32_t w = std::min(v.width, m_width - v.x), h = std::min(v.height, m_height - v.y);
    const Viewport clipped{v.x, v.y, w, h, v.minZ, v.maxZ};
    for (const Viewport& d : m_drawn)
        if (d.x == v.x && d.y == v.y && d.width == w && d.height == h) {
            m_current = d;
            return true;
        }
    // The viewport's background is what the back buffer holds there now, except where an earlier
    // viewport of this scene drew: that picture and its depth stay.
    std::vector<Viewport> pieces{clipped}, next;
    for (const Viewport& d : m_drawn) {
        next.clear();
        for (const Viewport& p : pieces)
            Subtract(p, d, next);
        pieces.swap(next);
    }
    const SurfaceDesc bd = backBuffer->GetDesc();
    const uint32_t bpp = BytesPerPixel(bd.format);
    std::vector<uint32_t> rgba;
    glBindTexture(GL_TEXTURE_2D, m_colour);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    for (const Viewport& p : pieces) {
        rgba.resize(static_cast<size_t>(p.width) * p.height);
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t argb =
                    UnpackPixel(backBuffer->Bits() + static_cast<size_t>(p.y + y) * backBuffer->Pitch() + static_cast<size_t>(p.x + x) * bpp, bd.format);
                rgba[static_cast<size_t>(y) * p.width + x] = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | 0xFF000000u;
            }
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(p.x), static_cast<GLint>(p.y), static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glScissor(static_cast<GLint>(p.x), static_cast<GLint>(p.y), static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height));
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    m_current = clipped;
    // Wholly inside earlier viewports: their copies already bring it back.
    if (!pieces.empty())
        m_drawn.push_back(clipped);
    return true;
}

void GlScene::Clear(uint32_t flags, uint32_t argb, float z, const Viewport& v)
{
    // Only the viewport's part of what this scene drew; the back buffer holds the rest.
    bool bound = false;
    for (const Viewport& d : m_drawn) {
        const uint32_t x0 = std::max(d.x, v.x), y0 = std::max(d.y, v.y);
        const uint64_t x1 = std::min<uint64_t>(d.x + d.width, uint64_t(v.x) + v.width), y1 = std::min<uint64_t>(d.y + d.height, uint64_t(v.y) + v.height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        if (!bound) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(GL_TRUE);
            glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, 1.0f);
            glClearDepth(z);
            glEnable(GL_SCISSOR_TEST);
            bound = true;
        }
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
        glClear(((flags & CLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) | ((flags & CLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0));
    }
    if (bound)
        glDisable(GL_SCISSOR_TEST);
}

void GlScene::Draw(const SceneState& st, Surface* backBuffer, PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                   uint32_t vertexCount, uint32_t stride, const uint16_t* indices)
{
    if (!g_forgottenNames.empty()) {
        glDeleteTextures(static_cast<GLsizei>(g_forgottenNames.size()), g_forgottenNames.data());
        g_forgottenNames.clear();
    }
    const uint32_t fvf = st.program ? 0 : st.fvf;
    uint32_t size = VertexSize(fvf);
    if (st.program) {
        size = 0;
        for (uint32_t i = 0; i < st.declarationCount; ++i)
            size += st.declaration[i].floats * 4;
    }
    if (!size || stride < size || !vertices || vertexCount == 0 || !Begin(st.viewport, backBuffer))
        return;
    const auto& rs = *st.renderStates;
    const auto& ts = *st.stageStates;
    const Viewport& vp = m_current;
    glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));

    // Fixed-function state that is GL state.
    if (rs[kZEnable]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs[kZFunc]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[kZWrite] ? GL_TRUE : GL_FALSE);
    if (rs[kAlphaBlend]) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(rs[kSrcBlend]), BlendFactor(rs[kDestBlend]));
    } else {
        glDisable(GL_BLEND);
    }
    if (rs[kCull] == 2 || rs[kCull] == 3) {
        // Rows run top down here, so the device's clockwise front is counter-clockwise for GL.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(rs[kCull] == 3 ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[kFillMode] == 1 ? GL_POINT : rs[kFillMode] == 2 ? GL_LINE : GL_FILL);

    const GLuint program = st.program ? st.program : m_program;
    glUseProgram(program);
    auto uniform = [program](const char* name) { return glGetUniformLocation(program, name); };
    if (st.program && st.constants)
        glUniform4fv(uniform("c"), kShaderConstants, st.constants);
    const bool screen = (fvf & FVF_XYZRHW) != 0;
    glUniformMatrix4fv(uniform("world"), 1, GL_FALSE, &st.world.m[0][0]);
    glUniformMatrix4fv(uniform("view"), 1, GL_FALSE, &st.view.m[0][0]);
    glUniformMatrix4fv(uniform("projection"), 1, GL_FALSE, &st.projection.m[0][0]);
    glUniform1i(uniform("pretransformed"), screen ? 1 : 0);
    glUniform4f(uniform("viewportRect"), static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.width), static_cast<float>(vp.height));
    glUniform1i(uniform("hasDiffuse"), (fvf & FVF_DIFFUSE) ? 1 : 0);
    const bool lit = rs[kLighting] && (fvf & FVF_NORMAL) && !screen && st.material && st.lights && st.lightsOn;
    glUniform1i(uniform("lit"), lit ? 1 : 0);
    if (lit) {
        const Material& m = *st.material;
        glUniform4f(uniform("materialDiffuse"), m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
        glUniform4f(uniform("materialAmbient"), m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
        glUniform4f(uniform("materialEmissive"), m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
        const uint32_t a = rs[kAmbient];
        glUniform4f(uniform("globalAmbient"), ((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f, 1.0f);
        GLfloat directions[12] = {}, diffuses[16] = {}, ambients[16] = {};
        int count = 0;
        for (uint32_t i = 0; i < kMaxLights && count < 4; ++i) {
            const Light& l = (*st.lights)[i];
            if (!(*st.lightsOn)[i] || l.type != LIGHT_DIRECTIONAL)
                continue;
            const float d[3] = {l.direction.x, l.direction.y, l.direction.z};
            const float c[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
            const float am[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
            std::memcpy(directions + count * 3, d, sizeof d);
            std::memcpy(diffuses + count * 4, c, sizeof c);
            std::memcpy(ambients + count * 4, am, sizeof am);
            ++count;
        }
        glUniform1i(uniform("lightCount"), count);
        glUniform3fv(uniform("lightDirection"), 4, directions);
        glUniform4fv(uniform("lightDiffuse"), 4, diffuses);
        glUniform4fv(uniform("lightAmbient"), 4, ambients);
    }
    glUniform1i(uniform("hasSpecular"), (fvf & FVF_SPECULAR) ? 1 : 0);
    // A vertex shader's second colour is the specular one.
    glUniform1i(uniform("specularOn"), rs[kSpecular] && (st.program || (fvf & FVF_SPECULAR)) ? 1 : 0);
    glUniform1i(uniform("alphaTest"), rs[kAlphaTest] ? 1 : 0);
    glUniform1i(uniform("alphaFunc"), static_cast<GLint>(rs[kAlphaFunc]));
    glUniform1f(uniform("alphaRef"), static_cast<float>(rs[kAlphaRef] & 0xFF));
    int fog = 0;
    if (rs[kFogEnable]) {
        const uint32_t mode = rs[kFogTableMode] ? rs[kFogTableMode] : rs[kFogVertexMode];
        fog = mode == 3 ? 1 : mode == 1 ? 2 : mode == 2 ? 3 : 0;
        // A vertex shader gives its own fog factor unless the table mode works per pixel.
        if (st.program && !rs[kFogTableMode])
            fog = 4;
    }
    glUniform1i(uniform("fogMode"), fog);
    const uint32_t fc = rs[kFogColour];
    glUniform3f(uniform("fogColour"), ((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f, (fc & 0xFF) / 255.0f);
    glUniform3f(uniform("fogParameters"), AsFloat(rs[kFogStart]), AsFloat(rs[kFogEnd]), AsFloat(rs[kFogDensity]));
    GLint hasTexture[3] = {}, texCoord[3] = {}, colourOp[9] = {}, alphaOp[9] = {};
    GLfloat bumpMatrix[12] = {};
    for (int stage = 0; stage < 3; ++stage) {
        const auto& s = ts[static_cast<size_t>(stage)];
        Texture* t = (*st.textures)[static_cast<size_t>(stage)];
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        if (t) {
            Upload(t);
            glBindTexture(GL_TEXTURE_2D, t->glName);
            const bool linear = s[kMagFilter] >= 2;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            GLint minFilter = s[kMinFilter] >= 2 ? GL_LINEAR : GL_NEAREST;
            if (t->GetLevelCount() > 1 && s[kMipFilter] != 0)
                minFilter = s[kMipFilter] >= 2 ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                                : (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap(s[kAddressU]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap(s[kAddressV]));
            hasTexture[stage] = 1;
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        texCoord[stage] = static_cast<GLint>(s[kTexCoordIndex] & 7);
        colourOp[stage * 3] = static_cast<GLint>(s[kColourOp]);
        colourOp[stage * 3 + 1] = static_cast<GLint>(s[kColourArg1]);
        colourOp[stage * 3 + 2] = static_cast<GLint>(s[kColourArg2]);
        alphaOp[stage * 3] = static_cast<GLint>(s[kAlphaOp]);
        alphaOp[stage * 3 + 1] = static_cast<GLint>(s[kAlphaArg1]);
        alphaOp[stage * 3 + 2] = static_cast<GLint>(s[kAlphaArg2]);
        for (uint32_t k = 0; k < 4; ++k)
            bumpMatrix[stage * 4 + static_cast<int>(k)] = AsFloat(s[kBumpMatrix00 + k]);
    }
    glUniform1i(uniform("texture0"), 0);
    glUniform1i(uniform("texture1"), 1);
    glUniform1i(uniform("texture2"), 2);
    glUniform1iv(uniform("hasTexture"), 3, hasTexture);
    glUniform1iv(uniform("texCoordIndex"), 3, texCoord);
    glUniform3iv(uniform("colourOp"), 3, colourOp);
    glUniform3iv(uniform("alphaOp"), 3, alphaOp);
    glUniform4fv(uniform("bumpMatrix"), 3, bumpMatrix);

    // The vertex stream.
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(vertexCount) * stride), vertices, GL_STREAM_DRAW);
    uintptr_t offset = 0;
    const GLsizei s = static_cast<GLsizei>(stride);
    for (GLuint i = 0; i < kMaxShaderInputs; ++i)
        glDisableVertexAttribArray(i);
    if (st.program) {
        // The declaration's registers one after another in the stream.
        for (uint32_t i = 0; i < st.declarationCount; ++i) {
            glEnableVertexAttribArray(st.declaration[i].reg);
            glVertexAttribPointer(st.declaration[i].reg, static_cast<GLint>(st.declaration[i].floats), GL_FLOAT, GL_FALSE, s,
                                  reinterpret_cast<const void*>(offset));
            offset += st.declaration[i].floats * 4;
        }
    } else {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, screen ? 4 : 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
        offset += screen ? 16 : 12;
        if (fvf & FVF_NORMAL) {
            glEnableVertexAttribArray(5);
            glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
            offset += 12;
        }
        if (fvf & FVF_DIFFUSE) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(offset));
            offset += 4;
        }
        if (fvf & FVF_SPECULAR) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(offset));
            offset += 4;
        }
        const uint32_t texSets = (fvf >> FVF_TEXCOUNT_SHIFT) & 0xF;
        for (uint32_t i = 0; i < texSets && i < 2; ++i) {
            glEnableVertexAttribArray(3 + i);
            glVertexAttribPointer(3 + i, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
            offset += 8;
        }
    }

    GLenum mode = GL_TRIANGLES;
    uint32_t count = primitiveCount * 3;
    switch (type) {
    case PT_POINTLIST: mode = GL_POINTS; count = primitiveCount; break;
    case PT_LINELIST: mode = GL_LINES; count = primitiveCount * 2; break;
    case PT_LINESTRIP: mode = GL_LINE_STRIP; count = primitiveCount + 1; break;
    case PT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; count = primitiveCount + 2; break;
    case PT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; count = primitiveCount + 2; break;
    default: break;
    }
    if (indices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(uint16_t)), indices, GL_STREAM_DRAW);
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, nullptr);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(std::min(count, vertexCount)));
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}

void GlScene::Finish(Surface* backBuffer)
{
    if (m_drawn.empty())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const SurfaceDesc bd = backBuffer->GetDesc();
    const uint32_t bpp = BytesPerPixel(bd.format);
    std::vector<uint8_t> rgba;
    for (const Viewport& v : m_drawn) {
        if (v.x + v.width > bd.width || v.y + v.height > bd.height)
            continue;
        rgba.resize(static_cast<size_t>(v.width) * v.height * 4);
        glReadPixels(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        for (uint32_t y = 0; y < v.height; ++y)
            for (uint32_t x = 0; x < v.width; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * v.width + x) * 4];
                const uint32_t argb = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                PackPixel(backBuffer->Bits() + static_cast<size_t>(v.y + y) * backBuffer->Pitch() + static_cast<size_t>(v.x + x) * bpp, bd.format, argb);
            }
    }
    backBuffer->dirty = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_drawn.clear();
}

} // namespace platform::gl
