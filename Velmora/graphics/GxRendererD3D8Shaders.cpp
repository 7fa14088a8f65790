// The two vertex shaders of the renderer (vertex kinds 4 and 5): made from "CausticShader.vsh"
// and "SimpleVS2.vsh" at device set-up, and given their constants and matrices before the buffer
// draws of those kinds.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"

using namespace platform::gl;
using namespace gxstate;

namespace {

// Stream 0: position, normal, one texture pair (the kind-0 layout).
constexpr VertexElement kShaderInputs[3] = {{0, 3}, {1, 3}, {2, 2}};
constexpr const char* kShaderFiles[2] = {"CausticShader.vsh", "SimpleVS2.vsh"};
// Shader fog and the caustics fade between these eye distances, in world units at scale 1.
constexpr float kFadeStart = 1.0f, kFadeEnd = 400.0f;

struct Register {
    float v[4];
};

Register Of(const Vector3& v, float w) { return {{v.x, v.y, v.z, w}}; }

// The view top turns a world direction; normalised.
Vector3 ViewDirection(const Matrix& view, const Vector3& d) { return Vec3Normalize(Vec3TransformNormal(d, view)); }

} // namespace

HRESULT GxRendererD3D8::CreateVertexShaders()
{
    ReleaseVertexShaders();
    if (!m_device)
        return E_FAIL;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes;
        if (!ReadTextureBytes(kShaderFiles[i], bytes)) {
            platform::DebugPrintf("No vertex shader %s: vertex kind %d draws nothing\n", kShaderFiles[i], 4 + i);
            continue;
        }
        const std::string source(bytes.begin(), bytes.end());
        uint32_t handle = 0;
        const HRESULT r = m_device->CreateVertexShader(kShaderInputs, 3, source.c_str(), &handle);
        if (r != D3D_OK) {
            // As an assembly failure: the later shader is not made either.
            platform::DebugPrintf("Vertex shader %s failed\n", kShaderFiles[i]);
            return r;
        }
        m_vertexShaders[static_cast<size_t>(i)] = handle;
    }
    return D3D_OK;
}

void GxRendererD3D8::ReleaseVertexShaders()
{
    ReleaseVertexShader(4);
    ReleaseVertexShader(5);
}

void GxRendererD3D8::ReleaseVertexShader(int32_t kind)
{
    if (kind != 4 && kind != 5)
        return;
    uint32_t& handle = m_vertexShaders[static_cast<size_t>(kind - 4)];
    if (handle && m_device)
        m_device->DeleteVertexShader(handle);
    handle = 0;
}

uint32_t GxRendererD3D8::VertexShaderOfKind(int32_t kind) const
{
    return kind == 4 || kind == 5 ? m_vertexShaders[static_cast<size_t>(kind - 4)] : 0;
}

void GxRendererD3D8::SetShaderConstants(int32_t kind)
{
    if (!m_device || !m_stacks[1] || (kind != 4 && kind != 5))
        return;
    const Matrix& view = m_stacks[1]->Top();
    Light light0;
    m_device->GetLight(0, &light0);
    // The fade distance shrinks as the world's units grow.
    const float end = kFadeEnd / (worldScale > 0 ? worldScale : 1.0f);
    const Register fade{{kFadeStart, end, end > kFadeStart ? 1.0f / (end - kFadeStart) : 1.0f, 255.0f}};
    auto set = [this](uint32_t first, const Register& r) { m_device->SetVertexShaderConstant(first, r.v, 1); };
    if (kind == 4) {
        const float g = light0.diffuse.g;
        set(0, {{0, 0, 0, 0}});
        set(1, {{1, 1, 1, 1}});
        set(2, {{0.5f, 0.5f, 0.5f, 0.5f}});
        const Vector3 down = ViewDirection(view, {0, -1, 0});
        set(24, Of({-down.x, -down.y, -down.z}, 1));
        set(25, {{g - 1.4f, g - 1.35f, g - 1.3f, 0}});
        set(26, fade);
        set(28, {{0.025f, 0.025f, 0.025f, 0.025f}});
        set(29, {{100, 0.01f, 1, 0}});
        return;
    }
    const Vector3 l = ViewDirection(view, Vec3Normalize(light0.direction));
    const Vector3 up = ViewDirection(view, {0, 1, 0});
    set(7, {{20, 20, 20, 20}});
    set(8, Of({-l.x, -l.y, -l.z}, 1));
    set(9, {{0, 0, -1, 0}});
    set(10, {{0.3f, 0.3f, 0.3f, 1}});
    set(11, {{0.5f, 0.5f, 0.5f, 1}});
    set(12, {{0.3f, 0.3f, 0.3f, 1}});
    set(13, fade);
    set(18, Of({-up.x, -up.y, -up.z}, 1));
    set(19, {{0, 0, 0, 1}});
    set(20, {{0.32f, 0.32f, 0.5f, 1}});
    set(21, {{0.15f, 0.15f, 0.25f, 1}});
}

void GxRendererD3D8::SetShaderMatrices(int32_t kind)
{
    if (!m_device || !m_stacks[0] || (kind != 4 && kind != 5))
        return;
    const Matrix& world = m_stacks[0]->Top();
    const Matrix worldView = MatrixMultiply(world, m_stacks[1]->Top());
    const Matrix all = MatrixMultiply(worldView, m_stacks[2]->Top());
    Matrix inverse = Matrix::Identity();
    MatrixInverse(inverse, worldView);
    // A transposed matrix's rows are the columns a row vector dots with.
    auto rows = [this](uint32_t first, const Matrix& m, uint32_t count) { m_device->SetVertexShaderConstant(first, &m.m[0][0], count); };
    if (kind == 4) {
        SetZTestLessEqual(1);
        SetBlendMode(2);
        Put(TopRs().w, kSpecular, 0);
        rows(3, MatrixTranspose(all), 4);
        rows(7, inverse, 3);
        rows(10, MatrixTranspose(worldView), 4);
        rows(18, MatrixTranspose(world), 4);
        return;
    }
    rows(0, MatrixTranspose(all), 4);
    rows(4, inverse, 3);
    rows(14, MatrixTranspose(worldView), 4);
}
