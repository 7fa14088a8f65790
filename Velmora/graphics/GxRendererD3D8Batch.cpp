// The renderer's coloured-mesh draws: direct draws within the small buffers' size, and batches
// collected for FlushBatches, sorted by depth or texture and drawn in runs of one texture.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"

using namespace platform::gl;
using namespace gxstate;

namespace {

// Kind 0: position, normal, one texture pair.
constexpr uint32_t kVertexFormat = FVF_XYZ | FVF_NORMAL | (1u << FVF_TEXCOUNT_SHIFT);
// Kind 1: position, diffuse, specular, one texture pair.
constexpr uint32_t kColoredVertexFormat = FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | (1u << FVF_TEXCOUNT_SHIFT);

} // namespace

void GxRendererD3D8::SetTextureBatching(uint8_t flag)
{
    uint32_t& w = TopRs().w[0];
    w = flag ? (w | kBatchSortBit) : (w & ~kBatchSortBit);
    m_batchMode = flag ? 1 : 0;
}

void GxRendererD3D8::SetBatchMode(int32_t mode)
{
    m_batchMode = mode;
    uint32_t& w = TopRs().w[0];
    w &= ~(kBatchSortBit | kBatchTextureBit);
    if (mode == 1)
        w |= kBatchSortBit;
    else if (mode >= 2 && mode <= 4)
        w |= kBatchTextureBit;
}

void GxRendererD3D8::DrawColoredMesh(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t)
{
    if (!vertices || !indices || vertexCount <= 0 || indexCount < 3)
        return;
    const uint32_t w = TopRs().w[0];
    if (w & kBatchSortBit)
        Collect(vertices, vertexCount, indices, indexCount, false);
    else if (w & kBatchTextureBit)
        Collect(vertices, vertexCount, indices, indexCount, true);
    else
        DrawColoredDirect(vertices, vertexCount, indices, indexCount);
}

void GxRendererD3D8::DrawMesh(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    if (!m_device || !vertices || !indices || vertexCount <= 0 || indexCount < 3 || vertexCount > kSmallVertices || indexCount > kSmallIndices)
        return;
    ApplyState(false);
    m_device->SetVertexShader(kVertexFormat);
    if (m_device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount / 3), indices, vertices,
                                         sizeof(GxVertex)) == D3D_OK)
        primitiveCount += indexCount / 3;
}

void GxRendererD3D8::DrawColoredDirect(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    if (!m_device || vertexCount > kSmallVertices || indexCount > kSmallIndices)
        return;
    TopRs().w[0] &= ~kLighting.mask();
    ApplyState(false);
    m_device->SetVertexShader(kColoredVertexFormat);
    if (m_device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount / 3), indices, vertices,
                                         sizeof(GxColoredVertex)) == D3D_OK)
        primitiveCount += indexCount / 3;
    TopRs().w[0] |= kLighting.mask();
}

void GxRendererD3D8::Collect(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, bool world)
{
    const int32_t triangles = indexCount / 3;
    if (vertexCount > kBatchVertices || triangles * 3 > kBatchIndices || triangles > kBatchTriangles) {
        platform::DebugPrintf("Batch: a draw of %d vertices does not fit\n", vertexCount);
        return;
    }
    // A batch that would overflow is drawn first, so nothing collected is lost.
    if (static_cast<int32_t>(m_batch.vertices.size()) + vertexCount > kBatchVertices ||
        static_cast<int32_t>(m_batch.indices.size()) + triangles * 3 > kBatchIndices ||
        static_cast<int32_t>(m_batch.textures.size()) + triangles > kBatchTriangles)
        FlushBatch(world);
    for (int32_t i = 0; i < triangles * 3; ++i)
        if (indices[i] >= vertexCount)
            return; // an index past the vertices given: nothing of this draw is kept
    const Matrix& worldTop = m_stacks[0] ? m_stacks[0]->Top() : Matrix::Identity();
    const Matrix& viewTop = m_stacks[1] ? m_stacks[1]->Top() : Matrix::Identity();
    const size_t base = m_batch.vertices.size();
    std::vector<float> viewZ(static_cast<size_t>(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i) {
        GxColoredVertex v = vertices[i];
        const Vector3 w = Vec3TransformCoord({v.x, v.y, v.z}, worldTop);
        viewZ[static_cast<size_t>(i)] = Vec3TransformCoord(w, viewTop).z;
        if (world) {
            v.x = w.x;
            v.y = w.y;
            v.z = w.z;
        }
        m_batch.vertices.push_back(v);
    }
    TextureRef* texture = TopTexture(0);
    for (int32_t t = 0; t < triangles; ++t) {
        float depth = 0;
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = indices[t * 3 + k];
            depth += viewZ[index];
            m_batch.indices.push_back(static_cast<uint16_t>(index + base));
        }
        m_batch.textures.push_back(texture);
        m_batch.depths.push_back(depth / 3.0f);
    }
}

void GxRendererD3D8::FlushBatches()
{
    const uint32_t w = TopRs().w[0];
    if (w & kBatchSortBit)
        FlushBatch(false);
    else if (w & kBatchTextureBit)
        FlushBatch(true);
}

void GxRendererD3D8::FlushBatch(bool world)
{
    Batch& b = m_batch;
    const size_t triangles = b.textures.size();
    if (triangles == 0) {
        b.vertices.clear();
        b.indices.clear();
        return;
    }
    std::vector<size_t> order(triangles);
    std::iota(order.begin(), order.end(), size_t{0});
    if (m_batchMode == 1 || m_batchMode == 2)
        std::stable_sort(order.begin(), order.end(), [&b](size_t l, size_t r) { return b.depths[l] > b.depths[r]; });
    else if (m_batchMode == 3)
        std::stable_sort(order.begin(), order.end(), [&b](size_t l, size_t r) {
            const TextureRef* a = b.textures[l];
            const TextureRef* c = b.textures[r];
            if (!a || !c)
                return !a && c;
            return std::strcmp(a->name, c->name) < 0;
        });
    std::vector<uint16_t> sorted;
    sorted.reserve(triangles * 3);
    for (size_t t : order)
        sorted.insert(sorted.end(), b.indices.begin() + static_cast<ptrdiff_t>(t * 3), b.indices.begin() + static_cast<ptrdiff_t>(t * 3 + 3));

    // The draws below go direct.
    uint32_t& word0 = TopRs().w[0];
    const uint32_t saved = word0 & (kBatchSortBit | kBatchTextureBit);
    word0 &= ~(kBatchSortBit | kBatchTextureBit);
    const int32_t savedMode = m_matrixMode;
    if (world) {
        m_matrixMode = 0;
        PushIdentity();
    }
    const int32_t vertexCount = static_cast<int32_t>(b.vertices.size());
    size_t first = 0;
    while (first < triangles) {
        size_t end = first + 1;
        while (end < triangles && b.textures[order[end]] == b.textures[order[first]])
            ++end;
        PushTexture(b.textures[order[first]], 0);
        const int32_t runIndices = static_cast<int32_t>((end - first) * 3);
        // A run larger than one direct draw holds goes in pieces.
        for (int32_t at = 0; at < runIndices; at += kSmallIndices - kSmallIndices % 3) {
            const int32_t n = std::min(runIndices - at, kSmallIndices - kSmallIndices % 3);
            if (!m_device)
                break;
            TopRs().w[0] &= ~kLighting.mask();
            ApplyState(false);
            m_device->SetVertexShader(kColoredVertexFormat);
            if (m_device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(n / 3),
                                                 sorted.data() + first * 3 + static_cast<size_t>(at), b.vertices.data(), sizeof(GxColoredVertex)) == D3D_OK)
                primitiveCount += n / 3;
            TopRs().w[0] |= kLighting.mask();
        }
        PopTexture(0);
        first = end;
    }
    if (world) {
        PopMatrix();
        m_matrixMode = savedMode;
    }
    TopRs().w[0] |= saved;
    b.vertices.clear();
    b.indices.clear();
    b.textures.clear();
    b.depths.clear();
}
