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

// Turns device state and vertices in main memory into GL draw calls, then carries the picture back
// into the back buffer's own memory. Draw calls Begin, which copies the back buffer into the
// framebuffer when a viewport is new to the scene; Finish reads the listed viewports back and
// empties the list, so each scene ends with it. Between draws m_bound, m_uniforms and m_samplerOf
// remember what GL was last told, and a GL call that goes round them must update or reset them.
// Textures and vertex programs deleted elsewhere are queued here until the next Draw drops what
// was remembered of them.
std::vector<uint32_t> g_forgottenNames;
std::vector<uint32_t> g_forgottenPrograms; // deleted programs whose names GL may give out again

// The uniform and varying names are looked up or matched by text, so a rename here has to be made
// in UniformsOf and in the fragment shaders too. A pretransformed vertex carries 1/w: an
// inPosition.w of 0.5 gives w = 2, and multiplying x, y and z by it cancels GL's later divide
// while texture coordinates still interpolate in perspective. The depth line maps z = 0 to -w and
// z = w to w. When lit, the computed colour replaces the vertex colour altogether.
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
// Per light: direction (directional) or world position (point), and for a point light its
// attenuation terms and range (x, y, z, w); w 0 marks a directional light.
uniform vec3 lightDirection[8];
uniform vec4 lightDiffuse[8], lightAmbient[8], lightAttenuation[8];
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
        // Lights in world space on the world-turned normal; a point light fades with distance as
        // 1 / (a0 + a1 d + a2 d^2) and reaches nothing beyond its range.
        vec3 n = normalize(mat3(world) * inNormal);
        vec3 at = (world * vec4(inPosition.xyz, 1.0)).xyz;
        vec3 c = materialEmissive.rgb + globalAmbient.rgb * materialAmbient.rgb;
        for (int i = 0; i < lightCount; ++i) {
            vec4 a = lightAttenuation[i];
            vec3 toLight = -normalize(lightDirection[i]);
            float fade = 1.0;
            if (a.w > 0.0) {
                vec3 d = lightDirection[i] - at;
                float r = length(d);
                float k = a.x + a.y * r + a.z * r * r;
                fade = r > a.w ? 0.0 : k > 0.0 ? 1.0 / k : 1.0;
                toLight = r > 0.0 ? d / r : n;
            }
            c += fade * (lightAmbient[i].rgb * materialAmbient.rgb + max(dot(n, toLight), 0.0) * lightDiffuse[i].rgb * materialDiffuse.rgb);
        }
        diffuse = vec4(clamp(c, 0.0, 1.0), materialDiffuse.a);
    }
    specular = hasSpecular != 0 ? inSpecular : vec4(0.0);
    uv0 = inUv0;
    uv1 = inUv1;
}
)";

// Stages run in order on `current`, which starts as the diffuse colour. Stage 0 switched off still
// lets stage 1 run; a later stage switched off ends the chain. An argument's low four bits choose
// the source, 16 inverts it and 32 spreads its alpha, so 18 is the inverted texel. Alpha is tested
// in whole steps of 255, where 0.5 becomes 128. Fog factor 1 keeps the colour and 0 gives pure
// fog: linear fog from 100 to 300 at depth 150 gives 150 / 200 = 0.75.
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

// The stages' program when no stage, fog, alpha test or specular changes the vertex colour: the
// full one costs the software rasteriser several times as much a pixel.
const char* const kDiffuseFragmentShader = R"(#version 330 core
in vec4 diffuse;
out vec4 result;
void main()
{
    result = diffuse;
}
)";

// Wrapped around a vertex shader of ours: its registers, and the device's conventions on its
// way out (rows top down, depth -w to w).
std::string VertexProgramSource(const char* body, const VertexElement* declaration, uint32_t count)
{
    // The body must define VertexShader(), which reads the v and c names and writes the o ones. An
    // output it leaves alone keeps its default: white diffuse, black specular, fog factor 1 (no
    // fog).
    std::string s = "#version 330 core\n";
    // Each input sits at the location of its register, so register 3 becomes "layout(location = 3)
    // in vec4 v3;". Draw feeds the same locations from the declaration it is given, so the two
    // declarations must agree. Where the stream has fewer than four floats, GL fills y and z with
    // 0 and w with 1.
    for (uint32_t i = 0; i < count; ++i)
        s += "layout(location = " + std::to_string(declaration[i].reg) + ") in vec4 v" + std::to_string(declaration[i].reg) + ";\n";
    // The array has the size Draw sends in one call, kShaderConstants vectors. The #line that ends
    // this block makes the compile log count lines from the body's own start instead of from this
    // preamble.
    s += "uniform vec4 c[" + std::to_string(kShaderConstants) + "];\n"
         "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "vec4 oD0 = vec4(1.0), oD1 = vec4(0.0), oT0 = vec4(0.0), oT1 = vec4(0.0);\n"
         "float oFog = 1.0;\n"
         "out vec4 diffuse;\nout vec4 specular;\nout vec2 uv0;\nout vec2 uv1;\nout float eyeDepth;\nout float fogFactor;\n"
         "#line 1\n";
    s += body;
    // The closing part is numbered from 100000, so an error in it can't be mistaken for one in the
    // body. Its outputs match the inputs of kFragmentShader, which these programs are linked with;
    // the depth the fog sees is oPos.w.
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

// Answers a shader the caller must delete, or 0 after printing the log. Link counts on the 0 to
// tell a failed half from a good one.
GLuint Compile(GLenum kind, const char* source)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled and filled to at most one byte less than its size, so the text has an end
        // even when the log is cut or GL writes nothing.
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        DebugPrintf("Scene shader failed: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A vertex shader linked with the texture stages' fragment shader; 0 when either fails.
GLuint Link(const char* vertexSource, const char* fragmentSource = kFragmentShader)
{
    GLuint program = 0;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource), fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    // Both halves are compiled before this test, so when both are broken both logs are printed.
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            DebugPrintf("Scene shader failed to link\n");
            // The failed program is deleted and its name set to 0, since callers take any other
            // value for a program they can draw with.
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader attached to a linked program is just marked for deletion and goes when the program
    // does. When one half failed, this frees the other.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    return program;
}

// Indexed by the device's number: 5 gives GL_SRC_ALPHA and 6 GL_ONE_MINUS_SRC_ALPHA, the usual
// transparency pair. Number 0 and numbers past the table fall back to GL_ONE.
GLenum BlendFactor(uint32_t v)
{
    static const GLenum kFactors[] = {GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return v < std::size(kFactors) ? kFactors[v] : GL_ONE;
}

// Indexed by the device's number, so 4 gives GL_LEQUAL; 0 and numbers past the table let
// everything pass. No entry is 0, which Draw relies on when it uses 0 to mean that the depth test
// is off.
GLenum CompareFunc(uint32_t v)
{
    static const GLenum kFuncs[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < std::size(kFuncs) ? kFuncs[v] : GL_ALWAYS;
}

// Device state numbers read here.
enum : uint32_t {
    // These index the render state array of 256 values that Draw and DiffuseOnly read. The numbers
    // are the device's own and can't be rearranged.
    kZEnable = 7, kFillMode = 8, kZWrite = 14, kAlphaTest = 15, kSrcBlend = 19, kDestBlend = 20, kCull = 22, kZFunc = 23, kAlphaRef = 24,
    kAlphaFunc = 25, kAlphaBlend = 27, kFogEnable = 28, kSpecular = 29, kFogColour = 34, kFogTableMode = 35, kFogStart = 36, kFogEnd = 37,
    kFogDensity = 38, kLighting = 137, kAmbient = 139, kFogVertexMode = 140,
};
// These index the 32 values of one texture stage. kBumpMatrix00 is the first of four neighbours, 7
// to 10, which Draw reads as kBumpMatrix00 + k.
enum : uint32_t { kColourOp = 1, kColourArg1 = 2, kColourArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 5, kAlphaArg2 = 6, kTexCoordIndex = 11,
                  kAddressU = 13, kAddressV = 14, kMagFilter = 16, kMinFilter = 17, kMipFilter = 18,
                  kBumpMatrix00 = 7 };

// Some states hold a float's bits in an integer slot: 0x3F800000 is 1.0, not a large number.
// Copying the bytes keeps the bits as they are, where a cast would convert the value.
float AsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Modes 3 and 4 both clamp to the edge texel, 2 mirrors, and any other number repeats.
GLint Wrap(uint32_t address) { return address == 2 ? GL_MIRRORED_REPEAT : address == 3 || address == 4 ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// Uploads every level of a texture when any of them changed, as 8-bit RGBA; true when it did
// (the texture is then bound on the active unit).
bool Upload(Texture* t)
{
    // A texture without a GL name was never sent, so it needs no look at its levels. Otherwise the
    // search ends at the first changed level, and one changed level sends them all again.
    bool dirty = t->glName == 0;
    for (uint32_t i = 0; i < t->GetLevelCount() && !dirty; ++i) {
        Surface* s = nullptr;
        if (t->GetSurfaceLevel(i, &s) == D3D_OK) {
            dirty = s->dirty;
            // GetSurfaceLevel hands out a reference, so every successful call in this function is
            // paired with a Release.
            s->Release();
        }
    }
    if (!dirty)
        return false;
    if (!t->glName) {
        GLuint name = 0;
        glGenTextures(1, &name);
        t->glName = name;
    }
    // The binding goes to whichever unit is active, behind the back of m_bound. Draw therefore
    // selects the stage's unit before the call and records the name after it.
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<uint32_t> rgba;
    for (uint32_t i = 0; i < t->GetLevelCount(); ++i) {
        Surface* s = nullptr;
        if (t->GetSurfaceLevel(i, &s) != D3D_OK)
            break;
        const SurfaceDesc d = s->GetDesc();
        if (d.format == FMT_V8U8) {
            // Signed du, dv as they are: the bump stage reads them in -1 to 1.
            std::vector<uint8_t> uv(static_cast<size_t>(d.width) * d.height * 2);
            for (uint32_t y = 0; y < d.height; ++y)
                std::memcpy(&uv[static_cast<size_t>(y) * d.width * 2], s->Bits() + static_cast<size_t>(y) * s->Pitch(), static_cast<size_t>(d.width) * 2);
            // At two bytes a texel, a row 3 wide has 6 bytes; with the alignment of 4 GL would
            // step 8 bytes to the next row and shear the picture. It goes back to 4 below for the
            // levels of four bytes a texel.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RG8_SNORM, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), 0, GL_RG,
                         GL_BYTE, uv.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            // Cleared after the pixels are sent, so the next draw with this texture uploads
            // nothing until a level is marked again.
            s->dirty = false;
            s->Release();
            continue;
        }
        rgba.resize(static_cast<size_t>(d.width) * d.height);
        for (uint32_t y = 0; y < d.height; ++y) {
            uint32_t* row = &rgba[static_cast<size_t>(y) * d.width];
            // UnpackRow turns the surface's format into 32-bit ARGB, so what follows needs just
            // one conversion whatever the format was.
            UnpackRow(s->Bits() + static_cast<size_t>(y) * s->Pitch(), d.format, d.width, row);
            // Bytes R, G, B, A in memory.
            for (uint32_t x = 0; x < d.width; ++x) {
                const uint32_t argb = row[x];
                // Red and blue change places while green and alpha stay: 0xFF112233 becomes
                // 0xFF332211, which lies in little-endian memory as 11 22 33 FF.
                row[x] = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000u);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        s->dirty = false;
        s->Release();
    }
    // GL by default expects levels all the way down to 1x1, and counts a texture with a shorter
    // chain as incomplete under a mipmap filter. With 4 levels the last one is number 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->GetLevelCount()) - 1);
    return true;
}

} // namespace

// Answers the GL program for the caller to keep and pass to Draw, or 0 when there is no source or
// it fails to build. Draw reads a 0 program as fixed-function drawing, so a failure has to be
// noticed by the caller. The fragment half is the full texture stage shader, so stages, fog and
// alpha test work with these programs too.
uint32_t CompileVertexProgram(const char* source, const VertexElement* declaration, uint32_t count)
{
    if (!source)
        return 0;
    // The joined source is a temporary that lives until the end of this statement, long enough for
    // Link to compile from its pointer.
    return Link(VertexProgramSource(source, declaration, count).c_str());
}

// The program goes from GL at once, but its cached uniforms belong to a scene this function can't
// reach. The name is queued, and Draw clears them before its next lookup, even if GL has given the
// same name to a new program meanwhile.
void DeleteVertexProgram(uint32_t program)
{
    if (program) {
        glDeleteProgram(program);
        g_forgottenPrograms.push_back(program);
    }
}

// Makes no GL call itself: the texture is deleted by the next Draw. Until then GL still holds the
// name, so it can't be handed to another texture while m_samplerOf has the old settings. A name of
// 0 means nothing was ever uploaded.
void ForgetTextureName(uint32_t name)
{
    if (name)
        g_forgottenNames.push_back(name);
}

// Answers a scene the caller owns, or null when memory, the framebuffer or one of the two built-in
// programs fails. A GL context must be current. The colour target is a texture rather than a
// renderbuffer so that Begin can write the back buffer's pixels straight into it.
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
    // GL's default minifying filter wants mip levels, and this texture has just the one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &s->m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s->m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glGenFramebuffers(1, &s->m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s->m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->m_colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->m_depth);
    // The check concerns the framebuffer bound at the moment, so it has to come before the
    // unbinding. The result is kept and judged below with the programs.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s->m_program = Link(kVertexShader);
    s->m_diffuseProgram = Link(kVertexShader, kDiffuseFragmentShader);
    glGenVertexArrays(1, &s->m_vertexArray);
    glGenBuffers(1, &s->m_vertexBuffer);
    glGenBuffers(1, &s->m_indexBuffer);
    glBindVertexArray(s->m_vertexArray);
    // The index buffer binding is part of the vertex array's state, so it is made while the array
    // is bound. Stream counts on this and doesn't bind the index buffer itself.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->m_indexBuffer);
    glBindVertexArray(0);
    if (!complete || !s->m_program || !s->m_diffuseProgram) {
        DebugPrintf("3D framebuffer or program failed\n");
        // The destructor copes with a half-built scene, so this one path frees whatever was made.
        delete s;
        return nullptr;
    }
    return s;
}

// Needs the same GL context current as Create did. GL ignores the name 0 in these calls. Textures
// uploaded for drawing and programs from CompileVertexProgram are not deleted here; they go
// through ForgetTextureName and DeleteVertexProgram.
GlScene::~GlScene()
{
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_colour);
    glDeleteRenderbuffers(1, &m_depth);
    if (m_program)
        glDeleteProgram(m_program);
    if (m_diffuseProgram)
        glDeleteProgram(m_diffuseProgram);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteBuffers(1, &m_vertexBuffer);
    glDeleteBuffers(1, &m_indexBuffer);
}

namespace {

// The parts of `r` outside `cut`: up to four rectangles.
void Subtract(const Viewport& r, const Viewport& cut, std::vector<Viewport>& out)
{
    // The overlap of the two, as left, top, right and bottom edges. Begin passes rectangles
    // already clipped to the scene, so the sums stay small.
    const uint32_t cx0 = std::max(r.x, cut.x), cy0 = std::max(r.y, cut.y);
    const uint32_t cx1 = std::min(r.x + r.width, cut.x + cut.width), cy1 = std::min(r.y + r.height, cut.y + cut.height);
    // Rectangles that merely touch share no pixel and leave `r` whole.
    if (cx0 >= cx1 || cy0 >= cy1) {
        out.push_back(r);
        return;
    }
    // The bands above and below take the full width, and the side pieces just the overlap's rows,
    // so no pixel lands in two pieces. Cutting 40x50 at (20, 30) out of 100x100 at (0, 0) leaves
    // 100x30, 100x20, 20x50 and 40x50: 8000 pixels, which is 10000 less the 2000 cut.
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

// Makes the viewport ready to draw into and sets m_current to its clipped form. False means there
// is nothing to draw on, and then nothing was changed. The first use of a viewport in a scene
// copies pixels from main memory, while a repeat costs a short search.
bool GlScene::Begin(const Viewport& v, Surface* backBuffer)
{
    // Rejecting an origin outside the scene here also keeps m_width - v.x and m_height - v.y below
    // from wrapping round.
    if (v.width == 0 || v.height == 0 || v.x >= m_width || v.y >= m_height)
        return false;
    if (m_bound.framebuffer != m_framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_bound.framebuffer = m_framebuffer;
    }
    // In a scene 640 wide, a viewport at x = 600 with width 100 is cut to 40.
    const uint32_t w = std::min(v.width, m_width - v.x), h = std::min(v.height, m_height - v.y);
    const Viewport clipped{v.x, v.y, w, h, v.minZ, v.maxZ};
    // The list holds clipped sizes, so the comparison uses the clipped width and height too; the
    // raw ones would miss a viewport that hangs over the edge.
    for (const Viewport& d : m_drawn)
        if (d.x == v.x && d.y == v.y && d.width == w && d.height == h) {
            m_current = d;
            return true;
        }
    // The viewport's background is what the back buffer holds there now, except where an earlier
    // viewport of this scene drew: that picture and its depth stay.
    std::vector<Viewport> pieces{clipped}, next;
    // Each earlier viewport is cut from all the pieces still left. What remains are the parts
    // nothing in this scene has touched, and it may be empty.
    for (const Viewport& d : m_drawn) {
        next.clear();
        for (const Viewport& p : pieces)
            Subtract(p, d, next);
        pieces.swap(next);
    }
    const SurfaceDesc bd = backBuffer->GetDesc();
    const uint32_t bpp = BytesPerPixel(bd.format);
    // The staging memory is a member shared with Finish, so repeated copies reuse the allocation.
    // Its old contents mean nothing.
    std::vector<uint32_t>& rgba = m_staging;
    glBindTexture(GL_TEXTURE_2D, m_colour);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // glClear obeys the scissor rectangle and the depth mask. Without the scissor the clear would
    // wipe the depth of earlier viewports; without the mask, left off by an earlier draw, it would
    // do nothing.
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    for (const Viewport& p : pieces) {
        rgba.resize(static_cast<size_t>(p.width) * p.height);
        for (uint32_t y = 0; y < p.height; ++y) {
            uint32_t* row = &rgba[static_cast<size_t>(y) * p.width];
            // Finds row p.y + y by the pitch, then steps p.x pixels in: at x = 10 with 2 bytes a
            // pixel the row starts 20 bytes along.
            UnpackRow(backBuffer->Bits() + static_cast<size_t>(p.y + y) * backBuffer->Pitch() + static_cast<size_t>(p.x) * bpp, bd.format, p.width, row);
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint32_t argb = row[x];
                // The same swap of red and blue as in Upload, but with alpha forced to full, so
                // the background counts as opaque whatever the surface's format held there.
                row[x] = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | 0xFF000000u;
            }
        }
        // This writes into the framebuffer's own colour attachment, at the same x and y as in the
        // back buffer since both have row 0 on top.
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(p.x), static_cast<GLint>(p.y), static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glScissor(static_cast<GLint>(p.x), static_cast<GLint>(p.y), static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height));
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Draw doesn't touch the scissor test, so leaving it on would confine later draws to the last
    // piece.
    glDisable(GL_SCISSOR_TEST);
    // The seeding moved bindings and the depth mask; rare enough to send all again.
    ForgetBindings();
    // The record was just reset, yet this binding is known to stand.
    m_bound.framebuffer = m_framebuffer;
    // A new viewport is listed whole, overlap included. Finish may then read shared pixels twice,
    // but both times from the same framebuffer, so the result is the same.
    m_current = clipped;
    // Wholly inside earlier viewports: their copies already bring it back.
    if (!pieces.empty())
        m_drawn.push_back(clipped);
    return true;
}

// Before the scene's first draw the list is empty and no GL call is made: Begin will copy in
// whatever the back buffer holds by then. Viewports that overlap are cleared twice with the same
// values, which does no harm.
void GlScene::Clear(uint32_t flags, uint32_t argb, float z, const Viewport& v)
{
    // Only the viewport's part of what this scene drew; the back buffer holds the rest.
    bool bound = false;
    for (const Viewport& d : m_drawn) {
        const uint32_t x0 = std::max(d.x, v.x), y0 = std::max(d.y, v.y);
        // The caller's viewport isn't clipped, so its sums are taken in 64 bits: x = 10 with a
        // width of 0xFFFFFFFF would wrap to 9 in 32. The listed viewports were clipped by Begin
        // and can't overflow.
        const uint64_t x1 = std::min<uint64_t>(d.x + d.width, uint64_t(v.x) + v.width), y1 = std::min<uint64_t>(d.y + d.height, uint64_t(v.y) + v.height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        // GL state is set up at the first overlap found, so a clear that meets no drawn viewport
        // costs nothing.
        if (!bound) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            m_bound.framebuffer = m_framebuffer;
            // The mask has to be open for the depth clear, and the record has to say so. Otherwise
            // a following draw with depth writes off could find 0 still recorded and leave the
            // mask open.
            m_bound.depthMask = 1;
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(GL_TRUE);
            // Alpha is set to 1 whatever `argb` says, matching the opaque background Begin copies
            // in.
            glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f, 1.0f);
            glClearDepth(z);
            glEnable(GL_SCISSOR_TEST);
            bound = true;
        }
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
        // Colour and depth are cleared independently as the flags ask; with neither flag this
        // clears nothing.
        glClear(((flags & CLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) | ((flags & CLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0));
    }
    if (bound)
        glDisable(GL_SCISSOR_TEST);
}

// A program's uniform locations and the values last sent to it: a draw sends only what changed.
struct GlScene::ProgramUniforms {
    // Values every draw fills in. Arrays per stage are flat: stage 2's three colour values start
    // at colourOp[6]. The zero defaults matter because Draw fills a fresh copy and leaves fields
    // such as fogMode and hasTexture untouched when they are off.
    struct Values {
        Matrix world, view, projection;
        GLint pretransformed = 0, hasDiffuse = 0, lit = 0, hasSpecular = 0, specularOn = 0, alphaTest = 0, alphaFunc = 0, fogMode = 0;
        GLfloat viewportRect[4] = {}, alphaRef = 0, fogColour[3] = {}, fogParameters[3] = {};
        GLint hasTexture[3] = {}, texCoordIndex[3] = {}, colourOp[9] = {}, alphaOp[9] = {};
        GLfloat bumpMatrix[12] = {};
    };
    // The lights the shader takes (the device's whole set).
    static constexpr int kShaderLights = 8;
    // Stands in for the range of a point light that has none. It must be above 0, because the
    // shader takes a range of 0 for a directional light.
    static constexpr float kPointLightReach = 5000.0f;
    // Kept apart from Values with a flag of its own, because only lit draws send it: a program may
    // have been drawn with many times before its first lit draw. Unused light slots stay zero, so
    // the whole arrays can be compared.
    struct Lighting {
        GLfloat materialDiffuse[4] = {}, materialAmbient[4] = {}, materialEmissive[4] = {}, globalAmbient[4] = {};
        GLint lightCount = 0;
        GLfloat lightDirection[3 * kShaderLights] = {}, lightDiffuse[4 * kShaderLights] = {}, lightAmbient[4 * kShaderLights] = {},
                lightAttenuation[4 * kShaderLights] = {};
    };
    // A location is -1 when the program has no such uniform, as with most of them in the
    // diffuse-only program. GL ignores values sent to -1, so most sends need no test.
    GLint world, view, projection, pretransformed, hasDiffuse, lit, hasSpecular, specularOn, alphaTest, alphaFunc, fogMode;
    GLint viewportRect, alphaRef, fogColour, fogParameters, hasTexture, texCoordIndex, colourOp, alphaOp, bumpMatrix;
    GLint materialDiffuse, materialAmbient, materialEmissive, globalAmbient, lightCount, lightDirection, lightDiffuse, lightAmbient;
    GLint lightAttenuation, constants;
    // Each flag covers one group and turns true after that group's first send. Until then the
    // remembered values are just defaults and prove nothing about the program.
    bool sent = false, lightingSent = false, constantsSent = false;
    Values last;
    Lighting lastLighting;
    std::array<float, kShaderConstants * 4> lastConstants{};
};

namespace {

// True, and `last` takes `now`, when the value differs or nothing was sent yet.
template <typename T>
bool Changed(bool sent, T& last, const T& now)
{
    // The comparison is by bytes, so 0.0 and -0.0 count as different and cost one extra send,
    // never a missed one. T has to be plain data that can be copied this way.
    if (sent && std::memcmp(&last, &now, sizeof(T)) == 0)
        return false;
    std::memcpy(&last, &now, sizeof(T));
    return true;
}

// Whether the full stages' program would give the vertex colour as it is: stage 0 off, or giving
// the diffuse colour and alpha (alone, or times a texture that is not there and so reads 1), stage
// 1 off, and no specular, alpha test or fog.
bool DiffuseOnly(const std::array<uint32_t, 256>& rs, const std::array<std::array<uint32_t, 32>, 8>& ts, bool texture, uint32_t fvf)
{
    // At stage 0 the current colour is the diffuse one.
    auto diffuse = [](uint32_t a) { return (a & 48) == 0 && (a & 15) != 2 && (a & 15) != 4; };
    // The shader's Sample gives white for a missing texture, so a plain texel argument is then a
    // factor of 1.
    auto one = [texture](uint32_t a) { return !texture && (a & 48) == 0 && (a & 15) == 2; };
    auto keeps = [&](uint32_t op, uint32_t a1, uint32_t a2) {
        // Op 2 takes the first argument, 3 the second and 4 their product. Op 4 on texel and
        // diffuse (2, 0) passes without a texture, since 1 times diffuse is diffuse, and fails
        // with one bound.
        return (op == 2 && diffuse(a1)) || (op == 3 && diffuse(a2)) || (op == 4 && ((diffuse(a1) && one(a2)) || (one(a1) && diffuse(a2))));
    };
    const auto& s0 = ts[0];
    // An op of 0 or 1 leaves the colour, or the alpha, as it came in, just as in the shader's
    // loop.
    const bool stage0 = s0[kColourOp] <= 1 ||
                        (keeps(s0[kColourOp], s0[kColourArg1], s0[kColourArg2]) && (s0[kAlphaOp] <= 1 || keeps(s0[kAlphaOp], s0[kAlphaArg1], s0[kAlphaArg2])));
    const uint32_t fog = rs[kFogTableMode] ? rs[kFogTableMode] : rs[kFogVertexMode];
    // Stage 2 needs no look because stage 1 switched off ends the shader's loop. Fog counts only
    // in modes 1 to 3, the ones Draw translates into a shader mode. This must stay in step with
    // kFragmentShader: an effect added there and not tested here would vanish whenever the short
    // program is picked.
    return stage0 && ts[1][kColourOp] <= 1 && !(rs[kSpecular] && (fvf & FVF_SPECULAR)) && !rs[kAlphaTest] && !(rs[kFogEnable] && fog >= 1 && fog <= 3);
}

// Answers how many vertices, or indices when there are any, the primitives take, and sets the GL
// mode. Ten triangles need 30 in a list but 12 in a strip or fan, where each one after the first
// adds a single vertex.
uint32_t PrimitiveIndices(PrimitiveType type, uint32_t primitives, GLenum* mode)
{
    switch (type) {
    case PT_POINTLIST: *mode = GL_POINTS; return primitives;
    case PT_LINELIST: *mode = GL_LINES; return primitives * 2;
    case PT_LINESTRIP: *mode = GL_LINE_STRIP; return primitives + 1;
    case PT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; return primitives + 2;
    case PT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; return primitives + 2;
    // Anything not named above is drawn as a triangle list.
    default: *mode = GL_TRIANGLES; return primitives * 3;
    }
}

} // namespace

// Looks a program up by its GL name and fills the entry on first use, which leaves that program in
// use. The entry lives on the heap, so the reference handed out stays good when others are added;
// it ends when Draw erases the entry of a deleted program.
GlScene::ProgramUniforms& GlScene::UniformsOf(uint32_t program)
{
    auto it = m_uniforms.find(program);
    if (it != m_uniforms.end())
        return *it->second;
    auto u = std::make_unique<ProgramUniforms>();
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    u->world = at("world");
    u->view = at("view");
    u->projection = at("projection");
    u->pretransformed = at("pretransformed");
    u->hasDiffuse = at("hasDiffuse");
    u->lit = at("lit");
    u->hasSpecular = at("hasSpecular");
    u->specularOn = at("specularOn");
    u->alphaTest = at("alphaTest");
    u->alphaFunc = at("alphaFunc");
    u->fogMode = at("fogMode");
    u->viewportRect = at("viewportRect");
    u->alphaRef = at("alphaRef");
    u->fogColour = at("fogColour");
    u->fogParameters = at("fogParameters");
    u->hasTexture = at("hasTexture");
    u->texCoordIndex = at("texCoordIndex");
    u->colourOp = at("colourOp");
    u->alphaOp = at("alphaOp");
    u->bumpMatrix = at("bumpMatrix");
    u->materialDiffuse = at("materialDiffuse");
    u->materialAmbient = at("materialAmbient");
    u->materialEmissive = at("materialEmissive");
    u->globalAmbient = at("globalAmbient");
    u->lightCount = at("lightCount");
    u->lightDirection = at("lightDirection");
    u->lightDiffuse = at("lightDiffuse");
    u->lightAmbient = at("lightAmbient");
    u->lightAttenuation = at("lightAttenuation");
    // For an array this is the location of its first element; sending kShaderConstants vectors
    // from there fills the rest.
    u->constants = at("c");
    // The samplers never move.
    glUseProgram(program);
    m_bound.program = program;
    glUniform1i(at("texture0"), 0);
    glUniform1i(at("texture1"), 1);
    glUniform1i(at("texture2"), 2);
    return *m_uniforms.emplace(program, std::move(u)).first->second;
}

// glBindTexture acts on the active unit, so the unit is chosen first. It is made active even when
// the texture is already bound there, which Draw needs: the glTexParameteri calls that follow also
// act on the active unit.
void GlScene::BindTexture(uint32_t unit, uint32_t name)
{
    if (m_bound.activeUnit != unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        m_bound.activeUnit = unit;
    }
    if (m_bound.textures[unit] != name) {
        glBindTexture(GL_TEXTURE_2D, name);
        m_bound.textures[unit] = name;
    }
}

// Puts the record back to its starting state after GL calls that went round it. It changes nothing
// in GL.
void GlScene::ForgetBindings() { m_bound = Bindings{}; }

// Appends `bytes` at a multiple of `align` in the buffer bound at `target`, a fresh store when
// it does not fit (the old one lives on for draws still in flight); answers the offset.
uint32_t GlScene::Stream(uint32_t target, uint32_t buffer, uint32_t& capacity, uint32_t& used, const void* data, uint32_t bytes, uint32_t align)
{
    // Only the vertex buffer is bound here. For indices the caller must have m_vertexArray bound,
    // since that is what holds the index buffer.
    if (target == GL_ARRAY_BUFFER) {
        if (m_bound.arrayBuffer != buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            m_bound.arrayBuffer = buffer;
        }
    }
    // Rounds up by division, so `align` needn't be a power of two: 100 used bytes with a stride of
    // 24 give 120. It must not be 0.
    uint64_t offset = (uint64_t(used) + align - 1) / align * align;
    if (offset + bytes > capacity) {
        // A fresh store is at least as large as the old one, twice the request and 1 MiB. With 1
        // MiB in place, a request of 2,000,000 bytes gives 4,000,000.
        const uint64_t grown = std::max<uint64_t>({uint64_t(capacity), uint64_t(bytes) * 2, 1u << 20});
        // Draw admits at most 0x3FFFFFFF bytes of vertices, and twice that still fits under this
        // limit.
        capacity = static_cast<uint32_t>(std::min<uint64_t>(grown, 0x7FFFFFFFu));
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    // The next call appends after this data. Bytes already handed to a draw aren't overwritten, so
    // GL need not wait for that draw to end.
    used = static_cast<uint32_t>(offset + bytes);
    return static_cast<uint32_t>(offset);
}

// Draws at once from memory the caller may reuse afterwards, since vertices and indices are copied
// into GL buffers. Unfit input (no vertices, a stride smaller than the format, a viewport outside
// the scene) returns quietly without drawing. A stride larger than the format is fine.
void GlScene::Draw(const SceneState& st, Surface* backBuffer, PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                   uint32_t vertexCount, uint32_t stride, const uint16_t* indices)
{
    // The queues are emptied before anything is looked up. A texture created later under the same
    // name must not inherit the old one's entry in m_samplerOf, or its filters and wraps would not
    // be sent.
    if (!g_forgottenNames.empty()) {
        glDeleteTextures(static_cast<GLsizei>(g_forgottenNames.size()), g_forgottenNames.data());
        for (uint32_t name : g_forgottenNames)
            m_samplerOf.erase(name);
        g_forgottenNames.clear();
        // Deleted names unbind themselves, and GL may give them out again.
        m_bound.textures = {kUnknown, kUnknown, kUnknown};
    }
    if (!g_forgottenPrograms.empty()) {
        for (uint32_t p : g_forgottenPrograms) {
            // A new program may already have this name. Its uniform locations are its own and it
            // has been sent nothing, so the old entry has to go.
            m_uniforms.erase(p);
            // Without this, a new program with the same name would look as if it were already in
            // use and glUseProgram would be skipped.
            if (m_bound.program == p)
                m_bound.program = kUnknown;
            if (m_bound.layoutProgram == p)
                m_bound.layoutProgram = kUnknown;
        }
        g_forgottenPrograms.clear();
    }
    // With a vertex program the format flags count as none, so every test of `fvf` below (screen
    // coordinates, normals, colours) comes out false. The declaration describes the vertices
    // instead.
    const uint32_t fvf = st.program ? 0 : st.fvf;
    uint32_t size = VertexSize(fvf);
    if (st.program) {
        size = 0;
        // Every declared input is made of 4-byte floats: 3, 3 and 2 floats make 32 bytes.
        for (uint32_t i = 0; i < st.declarationCount; ++i)
            size += st.declaration[i].floats * 4;
    }
    if (!size || stride < size || !vertices || vertexCount == 0)
        return;
    GLenum mode = GL_TRIANGLES;
    const uint32_t count = PrimitiveIndices(type, primitiveCount, &mode);
    const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
    // Begin comes last on purpose: it adds the viewport to the scene, which a draw rejected for
    // its sizes shouldn't do. The product was taken in 64 bits so that the limit can catch it.
    if (count == 0 || vertexBytes > 0x3FFFFFFFu || !Begin(st.viewport, backBuffer))
        return;
    const auto& rs = *st.renderStates;
    const auto& ts = *st.stageStates;
    const Viewport& vp = m_current;
    // The viewport goes to GL without turning y round, since rows run top down in the framebuffer.
    if (std::memcmp(&m_bound.viewport, &vp, sizeof vp) != 0) {
        glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
        m_bound.viewport = vp;
    }

    // Fixed-function state that is GL state, sent when it changes.
    const uint32_t depthTest = rs[kZEnable] ? CompareFunc(rs[kZFunc]) : 0;
    if (m_bound.depthTest != depthTest) {
        if (depthTest) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(depthTest);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        m_bound.depthTest = depthTest;
    }
    const uint32_t depthMask = rs[kZWrite] ? 1 : 0;
    if (m_bound.depthMask != depthMask) {
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
        m_bound.depthMask = depthMask;
    }
    const uint32_t blend = rs[kAlphaBlend] ? 1 : 0;
    if (m_bound.blend != blend) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        m_bound.blend = blend;
    }
    // Both factors are packed into one number, 5 and 6 giving 0x506. The cap at 255 keeps the
    // destination out of the source's bits and loses nothing, as BlendFactor treats all such large
    // numbers alike.
    const uint32_t factors = (std::min<uint32_t>(rs[kSrcBlend], 255) << 8) | std::min<uint32_t>(rs[kDestBlend], 255);
    // With blending off the factors have no effect, so sending them waits for a draw that blends.
    if (blend && m_bound.blendFactors != factors) {
        glBlendFunc(BlendFactor(rs[kSrcBlend]), BlendFactor(rs[kDestBlend]));
        m_bound.blendFactors = factors;
    }
    // Rows run top down here, so the device's clockwise front is counter-clockwise for GL.
    const uint32_t cull = rs[kCull] == 2 || rs[kCull] == 3 ? rs[kCull] : 0;
    if (m_bound.cull != cull) {
        if (cull) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            // Mode 2 drops the device's clockwise faces, which are GL's front here, and 3 the
            // counter-clockwise ones.
            glCullFace(cull == 3 ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        m_bound.cull = cull;
    }
    const uint32_t fill = rs[kFillMode] == 1 ? GL_POINT : rs[kFillMode] == 2 ? GL_LINE : GL_FILL;
    if (m_bound.fill != fill) {
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        m_bound.fill = fill;
    }

    // The caller's vertex program comes first. Otherwise the short fragment shader is used when it
    // would give the same colour as the full one, and the full one when not.
    const GLuint program = st.program ? st.program : DiffuseOnly(rs, ts, (*st.textures)[0] != nullptr, fvf) ? m_diffuseProgram : m_program;
    ProgramUniforms& u = UniformsOf(program);
    // Tested after UniformsOf, which may itself have switched programs on a first lookup.
    if (m_bound.program != program) {
        glUseProgram(program);
        m_bound.program = program;
    }
    // `constants` must point at the whole block of kShaderConstants * 4 floats, as all of it is
    // compared and copied.
    if (st.program && st.constants) {
        // Compared where they lie: the block is large and most draws leave it as it was.
        if (!u.constantsSent || std::memcmp(u.lastConstants.data(), st.constants, sizeof u.lastConstants) != 0) {
            std::memcpy(u.lastConstants.data(), st.constants, sizeof u.lastConstants);
            glUniform4fv(u.constants, kShaderConstants, st.constants);
        }
        u.constantsSent = true;
    }
    const bool screen = (fvf & FVF_XYZRHW) != 0;
    ProgramUniforms::Values v;
    v.world = st.world;
    v.view = st.view;
    v.projection = st.projection;
    v.pretransformed = screen ? 1 : 0;
    v.viewportRect[0] = static_cast<float>(vp.x);
    v.viewportRect[1] = static_cast<float>(vp.y);
    v.viewportRect[2] = static_cast<float>(vp.width);
    v.viewportRect[3] = static_cast<float>(vp.height);
    v.hasDiffuse = (fvf & FVF_DIFFUSE) ? 1 : 0;
    // Lighting needs normals and world positions, so screen-space vertices are left out, and a
    // missing material or light list turns it off. The vertex colour, if there is one, is then
    // used.
    const bool lit = rs[kLighting] && (fvf & FVF_NORMAL) && !screen && st.material && st.lights && st.lightsOn;
    v.lit = lit ? 1 : 0;
    if (lit) {
        ProgramUniforms::Lighting l;
        const Material& m = *st.material;
        const float md[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a}, ma[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a},
                    me[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
        std::memcpy(l.materialDiffuse, md, sizeof md);
        std::memcpy(l.materialAmbient, ma, sizeof ma);
        std::memcpy(l.materialEmissive, me, sizeof me);
        const uint32_t a = rs[kAmbient];
        // Colours are packed as 0xAARRGGBB, so 0x00336699 gives 0.2, 0.4 and 0.6.
        const float ga[4] = {((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f, 1.0f};
        std::memcpy(l.globalAmbient, ga, sizeof ga);
        int n = 0;
        // Lights that are on are packed to the front, because the shader loops over the first
        // lightCount slots: with lights 0 and 3 on, they fill slots 0 and 1.
        for (uint32_t i = 0; i < kMaxLights && n < ProgramUniforms::kShaderLights; ++i) {
            const Light& light = (*st.lights)[i];
            // Spot lights are drawn by nobody. The world's point lights (lightning, explosions) come
            // without a range: they reach 5 km, far enough to light the sea and ships round them.
            const bool point = light.type == LIGHT_POINT;
            if (!(*st.lightsOn)[i] || (light.type != LIGHT_DIRECTIONAL && !point))
                continue;
            const float reach = light.range > 0 ? light.range : ProgramUniforms::kPointLightReach;
            // One uniform serves both kinds, holding a position for a point light and a direction
            // for a directional one.
            const Vector3& where = point ? light.position : light.direction;
            const float d[3] = {where.x, where.y, where.z};
            const float c[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a};
            const float am[4] = {light.ambient.r, light.ambient.g, light.ambient.b, light.ambient.a};
            // The last number tells the shader which kind it is. A point light gets a reach above
            // 0, 5000 if it has no range; a directional light gets 0, and its other terms go
            // unused.
            const float fade[4] = {point ? light.attenuation0 : 1, point ? light.attenuation1 : 0, point ? light.attenuation2 : 0, point ? reach : 0};
            std::memcpy(l.lightDirection + n * 3, d, sizeof d);
            std::memcpy(l.lightDiffuse + n * 4, c, sizeof c);
            std::memcpy(l.lightAmbient + n * 4, am, sizeof am);
            std::memcpy(l.lightAttenuation + n * 4, fade, sizeof fade);
            ++n;
        }
        l.lightCount = n;
        ProgramUniforms::Lighting& was = u.lastLighting;
        // Read once before the comparisons, since the flag may turn true only after every value of
        // the group has been sent.
        const bool sent = u.lightingSent;
        if (Changed(sent, was.materialDiffuse, l.materialDiffuse))
            glUniform4fv(u.materialDiffuse, 1, l.materialDiffuse);
        if (Changed(sent, was.materialAmbient, l.materialAmbient))
            glUniform4fv(u.materialAmbient, 1, l.materialAmbient);
        if (Changed(sent, was.materialEmissive, l.materialEmissive))
            glUniform4fv(u.materialEmissive, 1, l.materialEmissive);
        if (Changed(sent, was.globalAmbient, l.globalAmbient))
            glUniform4fv(u.globalAmbient, 1, l.globalAmbient);
        if (Changed(sent, was.lightCount, l.lightCount))
            glUniform1i(u.lightCount, l.lightCount);
        if (Changed(sent, was.lightDirection, l.lightDirection))
            glUniform3fv(u.lightDirection, ProgramUniforms::kShaderLights, l.lightDirection);
        if (Changed(sent, was.lightDiffuse, l.lightDiffuse))
            glUniform4fv(u.lightDiffuse, ProgramUniforms::kShaderLights, l.lightDiffuse);
        if (Changed(sent, was.lightAmbient, l.lightAmbient))
            glUniform4fv(u.lightAmbient, ProgramUniforms::kShaderLights, l.lightAmbient);
        if (Changed(sent, was.lightAttenuation, l.lightAttenuation))
            glUniform4fv(u.lightAttenuation, ProgramUniforms::kShaderLights, l.lightAttenuation);
        u.lightingSent = true;
    }
    v.hasSpecular = (fvf & FVF_SPECULAR) ? 1 : 0;
    // A vertex shader's second colour is the specular one.
    v.specularOn = rs[kSpecular] && (st.program || (fvf & FVF_SPECULAR)) ? 1 : 0;
    v.alphaTest = rs[kAlphaTest] ? 1 : 0;
    v.alphaFunc = static_cast<GLint>(rs[kAlphaFunc]);
    // The shader scales alpha to 0..255 before comparing, so the reference stays a whole number
    // and isn't divided by 255.
    v.alphaRef = static_cast<float>(rs[kAlphaRef] & 0xFF);
    if (rs[kFogEnable]) {
        const uint32_t fogMode = rs[kFogTableMode] ? rs[kFogTableMode] : rs[kFogVertexMode];
        // The device's fog numbers become the shader's: 3 is linear (1), 1 is exponential (2) and
        // 2 is exponential squared (3). Vertex fog modes of fixed-function drawing are worked out
        // per pixel in the same way.
        v.fogMode = fogMode == 3 ? 1 : fogMode == 1 ? 2 : fogMode == 2 ? 3 : 0;
        // A vertex shader gives its own fog factor unless the table mode works per pixel.
        if (st.program && !rs[kFogTableMode])
            v.fogMode = 4;
    }
    const uint32_t fc = rs[kFogColour];
    v.fogColour[0] = ((fc >> 16) & 0xFF) / 255.0f;
    v.fogColour[1] = ((fc >> 8) & 0xFF) / 255.0f;
    v.fogColour[2] = (fc & 0xFF) / 255.0f;
    v.fogParameters[0] = AsFloat(rs[kFogStart]);
    v.fogParameters[1] = AsFloat(rs[kFogEnd]);
    v.fogParameters[2] = AsFloat(rs[kFogDensity]);
    for (uint32_t stage = 0; stage < 3; ++stage) {
        const auto& s = ts[stage];
        Texture* t = (*st.textures)[stage];
        if (t) {
            const bool linear = s[kMagFilter] >= 2;
            GLint minFilter = s[kMinFilter] >= 2 ? GL_LINEAR : GL_NEAREST;
            if (t->GetLevelCount() > 1 && s[kMipFilter] != 0)
                minFilter = s[kMipFilter] >= 2 ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                                : (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
            const GLint wrapS = Wrap(s[kAddressU]), wrapT = Wrap(s[kAddressV]);
            // Upload binds the texture on the active unit when it sends pixels.
            if (m_bound.activeUnit != stage) {
                glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
                m_bound.activeUnit = stage;
            }
            // After an upload the texture is already bound, and recording it makes the BindTexture
            // that follows find nothing to do.
            if (Upload(t))
                m_bound.textures[stage] = t->glName;
            BindTexture(stage, t->glName);
            // The filters and wraps live in the texture, so they are sent when they change for it.
            const uint64_t sampler = (linear ? 1u : 0u) | (uint64_t(minFilter & 0xFFFF) << 8) | (uint64_t(wrapS & 0xFFFF) << 24) |
                                     (uint64_t(wrapT & 0xFFFF) << 40);
            auto known = m_samplerOf.find(t->glName);
            if (known == m_samplerOf.end() || known->second != sampler) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
                m_samplerOf[t->glName] = sampler;
            }
            v.hasTexture[stage] = 1;
        } else {
            // Nothing stays bound for an empty stage. The shader doesn't sample it either, because
            // hasTexture stays 0.
            BindTexture(stage, 0);
        }
        v.texCoordIndex[stage] = static_cast<GLint>(s[kTexCoordIndex] & 7);
        v.colourOp[stage * 3] = static_cast<GLint>(s[kColourOp]);
        v.colourOp[stage * 3 + 1] = static_cast<GLint>(s[kColourArg1]);
        v.colourOp[stage * 3 + 2] = static_cast<GLint>(s[kColourArg2]);
        v.alphaOp[stage * 3] = static_cast<GLint>(s[kAlphaOp]);
        v.alphaOp[stage * 3 + 1] = static_cast<GLint>(s[kAlphaArg1]);
        v.alphaOp[stage * 3 + 2] = static_cast<GLint>(s[kAlphaArg2]);
        // The four entries become x, y, z and w of the shader's vector, which computes du' = x *
        // du + z * dv and dv' = y * du + w * dv.
        for (uint32_t k = 0; k < 4; ++k)
            v.bumpMatrix[stage * 4 + k] = AsFloat(s[kBumpMatrix00 + k]);
    }
    ProgramUniforms::Values& was = u.last;
    const bool sent = u.sent;
    // GL reads each m[i] as a column and the shader puts the vector on the right, which amounts to
    // a row vector times the matrix, so nothing is transposed. The location test spares programs
    // without matrices the comparison.
    if (u.world >= 0 && Changed(sent, was.world, v.world))
        glUniformMatrix4fv(u.world, 1, GL_FALSE, &v.world.m[0][0]);
    if (u.view >= 0 && Changed(sent, was.view, v.view))
        glUniformMatrix4fv(u.view, 1, GL_FALSE, &v.view.m[0][0]);
    if (u.projection >= 0 && Changed(sent, was.projection, v.projection))
        glUniformMatrix4fv(u.projection, 1, GL_FALSE, &v.projection.m[0][0]);
    if (Changed(sent, was.pretransformed, v.pretransformed))
        glUniform1i(u.pretransformed, v.pretransformed);
    if (Changed(sent, was.viewportRect, v.viewportRect))
        glUniform4fv(u.viewportRect, 1, v.viewportRect);
    if (Changed(sent, was.hasDiffuse, v.hasDiffuse))
        glUniform1i(u.hasDiffuse, v.hasDiffuse);
    if (Changed(sent, was.lit, v.lit))
        glUniform1i(u.lit, v.lit);
    if (Changed(sent, was.hasSpecular, v.hasSpecular))
        glUniform1i(u.hasSpecular, v.hasSpecular);
    if (Changed(sent, was.specularOn, v.specularOn))
        glUniform1i(u.specularOn, v.specularOn);
    if (Changed(sent, was.alphaTest, v.alphaTest))
        glUniform1i(u.alphaTest, v.alphaTest);
    if (Changed(sent, was.alphaFunc, v.alphaFunc))
        glUniform1i(u.alphaFunc, v.alphaFunc);
    if (Changed(sent, was.alphaRef, v.alphaRef))
        glUniform1f(u.alphaRef, v.alphaRef);
    if (Changed(sent, was.fogMode, v.fogMode))
        glUniform1i(u.fogMode, v.fogMode);
    if (Changed(sent, was.fogColour, v.fogColour))
        glUniform3fv(u.fogColour, 1, v.fogColour);
    if (Changed(sent, was.fogParameters, v.fogParameters))
        glUniform3fv(u.fogParameters, 1, v.fogParameters);
    if (Changed(sent, was.hasTexture, v.hasTexture))
        glUniform1iv(u.hasTexture, 3, v.hasTexture);
    if (Changed(sent, was.texCoordIndex, v.texCoordIndex))
        glUniform1iv(u.texCoordIndex, 3, v.texCoordIndex);
    if (Changed(sent, was.colourOp, v.colourOp))
        glUniform3iv(u.colourOp, 3, v.colourOp);
    if (Changed(sent, was.alphaOp, v.alphaOp))
        glUniform3iv(u.alphaOp, 3, v.alphaOp);
    if (Changed(sent, was.bumpMatrix, v.bumpMatrix))
        glUniform4fv(u.bumpMatrix, 3, v.bumpMatrix);
    // Set after the last comparison, so that the first draw with a program sends every value,
    // zeros included.
    u.sent = true;

    // The vertex stream: its layout is set again only when it changes.
    if (m_bound.vertexArray != m_vertexArray) {
        // Attribute layouts and the index buffer belong to this array, so it must be bound before
        // the layout is set and before indices are streamed.
        glBindVertexArray(m_vertexArray);
        m_bound.vertexArray = m_vertexArray;
    }
    // Aligning to the stride makes the offset a whole number of vertices: byte 4800 at a stride of
    // 32 is vertex 150. The attribute pointers can then start from 0 for every draw, and the
    // layout needn't follow the data through the buffer.
    const uint32_t first = Stream(GL_ARRAY_BUFFER, m_vertexBuffer, m_vertexCapacity, m_vertexUsed, vertices, static_cast<uint32_t>(vertexBytes), stride) / stride;
    if (m_bound.layoutFvf != fvf || m_bound.layoutProgram != st.program || m_bound.layoutStride != stride) {
        uintptr_t offset = 0;
        const GLsizei s = static_cast<GLsizei>(stride);
        // Inputs left on from the last layout would go on reading the stream at offsets that no
        // longer fit.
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
            // The order in the stream is fixed: position, normal, diffuse, specular, texture
            // coordinates. The locations are those in kVertexShader, which is why normal is 5.
            // Position, normal, diffuse and one texture set lie at 0, 12, 24 and 28.
            glVertexAttribPointer(0, screen ? 4 : 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
            offset += screen ? 16 : 12;
            if (fvf & FVF_NORMAL) {
                glEnableVertexAttribArray(5);
                glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
                offset += 12;
            }
            if (fvf & FVF_DIFFUSE) {
                glEnableVertexAttribArray(1);
                // A packed ARGB colour lies in memory as B, G, R, A. GL_BGRA puts the channels in
                // order and the normalising turns 0..255 into 0..1.
                glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(offset));
                offset += 4;
            }
            if (fvf & FVF_SPECULAR) {
                glEnableVertexAttribArray(2);
                glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(offset));
                offset += 4;
            }
            const uint32_t texSets = (fvf >> FVF_TEXCOUNT_SHIFT) & 0xF;
            // The shader has two sets of coordinates. Further sets stay in the stream unread, and
            // the stride steps over them.
            for (uint32_t i = 0; i < texSets && i < 2; ++i) {
                glEnableVertexAttribArray(3 + i);
                glVertexAttribPointer(3 + i, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(offset));
                offset += 8;
            }
        }
        m_bound.layoutFvf = fvf;
        m_bound.layoutProgram = st.program;
        m_bound.layoutStride = stride;
    }

    if (indices) {
        // The vertex array keeps the index buffer bound.
        const uint32_t at = Stream(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, m_indexCapacity, m_indexUsed, indices, count * 2, 2);
        // GL adds `first` to each index, so index 3 with the vertices at 150 reads vertex 153 and
        // the caller's indices go up unchanged.
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(at)), static_cast<GLint>(first));
    } else {
        // Capped at the vertices given, so a primitive count that is too high doesn't read past
        // them in the buffer.
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(std::min(count, vertexCount)));
    }
}

// Ends the scene. glReadPixels waits until GL has finished the drawing, so this is the slow step
// and belongs once at the end rather than after each draw. It must be given the back buffer that
// Begin copied from, or the picture lands on another background.
void GlScene::Finish(Surface* backBuffer)
{
    // With nothing drawn the back buffer is already right, and it isn't marked as changed.
    if (m_drawn.empty())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const SurfaceDesc bd = backBuffer->GetDesc();
    const uint32_t bpp = BytesPerPixel(bd.format);
    std::vector<uint32_t>& rgba = m_staging;
    for (const Viewport& v : m_drawn) {
        // The scene and the surface can differ in size. A viewport that doesn't fit is left out
        // whole, as its rows would be written past the surface's end.
        if (v.x + v.width > bd.width || v.y + v.height > bd.height)
            continue;
        rgba.resize(static_cast<size_t>(v.width) * v.height);
        glReadPixels(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        for (uint32_t y = 0; y < v.height; ++y) {
            uint32_t* row = &rgba[static_cast<size_t>(y) * v.width];
            for (uint32_t x = 0; x < v.width; ++x) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&row[x]);
                // The bytes come as R, G, B, A and go back to ARGB in the same place: 11 22 33
                // becomes 0xFF112233. All three are read before the pixel is overwritten.
                row[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
            // PackRow converts to the surface's own format and writes just the viewport's part of
            // the row, so pixels beside it stay as they were.
            PackRow(row, bd.format, v.width, backBuffer->Bits() + static_cast<size_t>(v.y + y) * backBuffer->Pitch() + static_cast<size_t>(v.x) * bpp);
        }
    }
    // The pixels were written directly into the surface's memory, so the flag has to be raised by
    // hand; Upload looks at the same flag.
    backBuffer->dirty = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_bound.framebuffer = 0;
    // With the list empty the next scene copies its background afresh, and so picks up whatever
    // was written into the back buffer in between.
    m_drawn.clear();
}

} // namespace platform::gl
