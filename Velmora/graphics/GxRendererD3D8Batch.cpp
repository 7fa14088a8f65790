// The renderer's draws: direct draws copied into each slot's small buffers, batches collected into
// the large buffers (sorted back to front in local positions) or into arrays (world positions)
// and drawn at FlushBatches in runs of one texture, and the buffers the model library fills.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"

using namespace platform::gl;
using namespace gxstate;

namespace {

// Vertex kind of each draw slot, and the stride of each kind.
constexpr int32_t kSlotKind[4] = {0, 1, 3, 2};
// Indexed by kind, not by slot. Its nine entries must match kKinds, since callers only check that
// a kind is below kKinds before they read it.
constexpr uint32_t kKindStride[9] = {32, 28, 40, 32, 32, 32, 32, 32, 32};
constexpr int32_t kMeshSlot = 0, kColoredSlot = 1, kScreenSlot = 2, kTwoLayerSlot = 3;
// Collection methods.
constexpr int32_t kIntoLargeBuffers = 1, kIntoArrays = 2;

constexpr uint32_t kKindFormat[4] = {0x112, 0x1C2, 0x212, 0x1C4};

// Goes from slot to kind to stride, because slots and kinds are numbered differently: slot 3 holds
// kind 2, so its vertices are 40 bytes apart, while slot 2 holds kind 3 at 32 bytes.
uint32_t SlotStride(int32_t slot) { return kKindStride[kSlotKind[slot]]; }

// Takes the pointer by reference and nulls it, so releasing the same variable twice does nothing
// the second time.
template <typename T>
void ReleaseInto(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

void* LockWhole(Buffer* b)
{
    // An offset and size of 0 lock the entire buffer in Direct3D 8. A missing buffer and a failed
    // lock both give null, so callers need a single test.
    uint8_t* p = nullptr;
    return b && b->Lock(0, 0, &p, 0) == D3D_OK ? p : nullptr;
}

void Unlock(Buffer* b)
{
    if (b)
        b->Unlock();
}

} // namespace

// Buffers.

uint32_t GxRendererD3D8::KindFormat(int32_t kind) const
{
    // Kinds 0 to 3 have a fixed vertex format. Any other number, negative ones included, is passed
    // on to VertexShaderOfKind.
    if (kind >= 0 && kind < 4)
        return kKindFormat[kind];
    return VertexShaderOfKind(kind);
}

void GxRendererD3D8::MakeDrawBuffers()
{
    // Releasing first lets this run again for a new device without leaking the old buffers, and
    // leaves every pointer null if there is no device.
    ReleaseDrawBuffers();
    if (!m_device)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        Slot& s = m_slots[i];
        const uint32_t stride = SlotStride(i), fvf = KindFormat(kSlotKind[i]);
        // The creation results are not checked here; CopyToSmallBuffers, Collect and FlushSlot
        // test the pointers for null before locking. Sizes are in bytes: the mesh slot's large
        // vertex buffer takes 8000 * 32 = 256000, and each large index buffer 12000 * 2 = 24000.
        m_device->CreateVertexBuffer(kSmallVertices * stride, USAGE_WRITEONLY, fvf, POOL_MANAGED, &s.smallVertices);
        m_device->CreateIndexBuffer(kSmallIndices * 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &s.smallIndices);
        m_device->CreateVertexBuffer(kBatchVertices * stride, USAGE_WRITEONLY, fvf, POOL_MANAGED, &s.largeVertices);
        m_device->CreateIndexBuffer(kBatchIndices * 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &s.largeIndices);
    }
}

// Triangles collected into the arrays survive this call, as they live in the slot's own vectors
// and need no device buffer until they are drawn.
void GxRendererD3D8::ReleaseDrawBuffers()
{
    for (Slot& s : m_slots) {
        ReleaseInto(s.smallVertices);
        ReleaseInto(s.smallIndices);
        ReleaseInto(s.largeVertices);
        ReleaseInto(s.largeIndices);
        // What was collected into the large buffers went with them.
        if (s.collected == kIntoLargeBuffers) {
            s.collected = 0;
            s.vertexCount = 0;
            s.textures.clear();
            s.depths.clear();
        }
    }
    ReleaseInto(m_setVertices);
    ReleaseInto(m_setIndices);
}

bool GxRendererD3D8::AnyDrawBufferLocked() const
{
    for (const Slot& s : m_slots)
        for (const Buffer* b : {static_cast<const Buffer*>(s.smallVertices), static_cast<const Buffer*>(s.smallIndices),
                                static_cast<const Buffer*>(s.largeVertices), static_cast<const Buffer*>(s.largeIndices)})
            if (b && b->IsLocked())
                return true;
    return false;
}

GxVertexBuffer* GxRendererD3D8::CreateVertexBuffer(int32_t count, int32_t kind)
{
    // The byte size is worked out in 64 bits so that it cannot wrap before the test: 134217728
    // vertices of 32 bytes come to 4294967296, one more than 32 bits hold, and are refused.
    if (!m_device || count <= 0 || kind < 0 || kind >= kKinds || uint64_t(count) * kKindStride[kind] > 0xFFFFFFFFu)
        return nullptr;
    VertexBuffer* b = nullptr;
    if (m_device->CreateVertexBuffer(static_cast<uint32_t>(count) * kKindStride[kind], USAGE_WRITEONLY, KindFormat(kind), POOL_MANAGED, &b) != D3D_OK)
        return nullptr;
    return b;
}

GxIndexBuffer* GxRendererD3D8::CreateIndexBuffer(int32_t count)
{
    // Each index takes two bytes, so the limit of 1073741823 indices keeps the byte size within a
    // signed 32-bit value.
    if (!m_device || count <= 0 || count > 0x7FFFFFFF / 2)
        return nullptr;
    IndexBuffer* b = nullptr;
    if (m_device->CreateIndexBuffer(static_cast<uint32_t>(count) * 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &b) != D3D_OK)
        return nullptr;
    return b;
}

// Only the parameter is nulled here, and the same goes for ReleaseIndexBuffer. The caller's own
// copy of the pointer is unchanged and must not be used as if it were still owned.
void GxRendererD3D8::ReleaseVertexBuffer(GxVertexBuffer* buffer) { ReleaseInto(buffer); }
void GxRendererD3D8::ReleaseIndexBuffer(GxIndexBuffer* buffer) { ReleaseInto(buffer); }
void* GxRendererD3D8::LockVertexBuffer(GxVertexBuffer* buffer) { return LockWhole(buffer); }
void GxRendererD3D8::UnlockVertexBuffer(GxVertexBuffer* buffer) { Unlock(buffer); }
void* GxRendererD3D8::LockIndexBuffer(GxIndexBuffer* buffer) { return LockWhole(buffer); }
void GxRendererD3D8::UnlockIndexBuffer(GxIndexBuffer* buffer) { Unlock(buffer); }

void GxRendererD3D8::SetBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t kind)
{
    if (!m_device || kind < 0 || kind >= kKinds)
        return;
    // The pair is remembered as well as bound, because a direct draw binds a slot's small buffers
    // in its place and DrawBufferRange then has to bind this pair again.
    Rebind(m_setVertices, vertices);
    Rebind(m_setIndices, indices);
    BindBuffers(vertices, indices, kind);
    // The constants are sent here once for all the ranges that follow: DrawBufferRange asks
    // BeforeKindDraw to leave them out. The stage change is only written to the top record and
    // reaches the device with the next ApplyState.
    if (kind >= 4) {
        SetShaderConstants(kind);
        Put(TopSt(0).w, kTexTransform, 0);
    }
}

// On false no state has been touched, and the caller must return without calling AfterKindDraw. On
// true the caller must call AfterKindDraw, even if it then draws nothing.
bool GxRendererD3D8::BeforeKindDraw(int32_t kind, bool constants)
{
    if (!m_device || kind < 0 || kind >= kKinds)
        return false;
    if (kind == 1 || kind == 3)
        TopRs().w[0] &= ~kLighting.mask();
    if (constants && kind >= 4) {
        SetShaderConstants(kind);
        Put(TopSt(0).w, kTexTransform, 0);
    }
    // Has to come before ApplyState, since for kind 4 it also writes blending into the top render
    // state, which would otherwise miss this draw.
    SetShaderMatrices(kind);
    ApplyState(false);
    return true;
}

void GxRendererD3D8::AfterKindDraw(int32_t kind)
{
    // Only the top record changes here. The device receives the lighting bit with the next
    // ApplyState.
    if (kind == 1 || kind == 3)
        TopRs().w[0] |= kLighting.mask();
}

void GxRendererD3D8::DrawBufferRange(int32_t firstVertex, int32_t vertexCount, int32_t firstIndex, int32_t triangleCount, int32_t kind)
{
    // BeforeKindDraw stands last in the chain so that bad counts return before any state is
    // altered and nothing has to be undone.
    if (firstVertex < 0 || vertexCount <= 0 || firstIndex < 0 || triangleCount <= 0 || !BeforeKindDraw(kind, false))
        return;
    if (KindFormat(kind)) {
        // The buffers set last, bound again in case a direct draw came between.
        BindBuffers(m_setVertices, m_setIndices, kind);
        // In Direct3D 8 firstVertex only states the lowest vertex used; it is not added to the
        // indices. They count from the start of the vertex buffer, as BindBuffers sets a base of
        // 0.
        if (m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(vertexCount),
                                           static_cast<uint32_t>(firstIndex), static_cast<uint32_t>(triangleCount)) == D3D_OK)
            primitiveCount += triangleCount;
    }
    AfterKindDraw(kind);
}

void GxRendererD3D8::DrawBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t vertexCount, int32_t triangleCount, int32_t kind)
{
    if (vertexCount <= 0 || triangleCount <= 0 || !BeforeKindDraw(kind, true))
        return;
    if (KindFormat(kind)) {
        // These buffers are bound without being remembered, so the pair from the last SetBuffers
        // is still the one DrawBufferRange uses afterwards.
        BindBuffers(vertices, indices, kind);
        if (m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount), 0, static_cast<uint32_t>(triangleCount)) == D3D_OK)
            primitiveCount += triangleCount;
    }
    AfterKindDraw(kind);
}

void GxRendererD3D8::BindBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t kind)
{
    // SetVertexShader takes either a vertex format or a shader handle in Direct3D 8, so one call
    // serves all kinds. Format and stride must come from the same kind or the vertices are read at
    // the wrong spacing. The device is not tested here: callers have done so.
    m_device->SetVertexShader(KindFormat(kind));
    m_device->SetStreamSource(0, vertices, kKindStride[kind]);
    m_device->SetIndices(indices, 0);
}

// Direct draws.

bool GxRendererD3D8::CopyToSmallBuffers(Slot& s, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    uint8_t* v = nullptr;
    if (!s.smallVertices || !s.smallIndices || s.smallVertices->Lock(0, 0, &v, 0) != D3D_OK)
        return false;
    // The vertex buffer is already locked at this point, so this way out has to unlock it. A draw
    // that is too large is refused whole, not cut short.
    if (vertexCount > kSmallVertices || indexCount > kSmallIndices) {
        s.smallVertices->Unlock();
        return false;
    }
    // The slot number is recovered from the address, so s must be an element of m_slots and never
    // a copy.
    const int32_t slot = static_cast<int32_t>(&s - m_slots.data());
    std::memcpy(v, vertices, static_cast<size_t>(vertexCount) * SlotStride(slot));
    uint8_t* i = nullptr;
    bool ok = true;
    // With no indices, as points may have, the index buffer is left alone and the copy still
    // succeeds. If the index lock fails, the vertices are unlocked all the same and the draw is
    // given up.
    if (indexCount > 0) {
        ok = s.smallIndices->Lock(0, static_cast<uint32_t>(indexCount) * 2, &i, 0) == D3D_OK;
        if (ok) {
            std::memcpy(i, indices, static_cast<size_t>(indexCount) * 2);
            s.smallIndices->Unlock();
        }
    }
    s.smallVertices->Unlock();
    return ok;
}

void GxRendererD3D8::DrawSlot(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, PrimitiveType type)
{
    if (!m_device || !vertices || vertexCount <= 0 || indexCount < 0 || (indexCount > 0 && !indices))
        return;
    Slot& s = m_slots[slot];
    // Copying comes before any change to the top records, so a failed copy can return with nothing
    // to put back.
    if (!CopyToSmallBuffers(s, vertices, vertexCount, indices, indexCount))
        return;
    const bool unlit = slot == kColoredSlot || slot == kScreenSlot;
    const bool layer = slot == kTwoLayerSlot && (TopRs().w[0] & kTextureLayerBit);
    if (unlit)
        TopRs().w[0] &= ~kLighting.mask();
    // The two-layer set-up applies only to the slot with two texture pairs, and only while the
    // texture-layer bit is set. The additive bit then selects the second stage's operation.
    if (layer) {
        Put(TopSt(0).w, kColorOp, 2); // stage 0's texture alone
        Put(TopSt(1).w, kColorOp, (TopRs().w[0] & kAdditiveLayerBit) ? 7u : 4u);
    }
    ApplyState(false);
    BindBuffers(s.smallVertices, s.smallIndices, kSlotKind[slot]);
    // Points are taken straight from the vertices in order; the copied indices play no part in
    // what is drawn.
    if (type == PT_POINTLIST) {
        if (m_device->DrawPrimitive(PT_POINTLIST, 0, static_cast<uint32_t>(vertexCount)) == D3D_OK)
            primitiveCount += indexCount;
    } else {
        // Leftover indices are ignored: 7 indices make 3 lines, and 8 make 2 triangles. Fewer than
        // one whole primitive makes no device call.
        const int32_t primitives = type == PT_LINELIST ? indexCount / 2 : indexCount / 3;
        if (primitives > 0 &&
            m_device->DrawIndexedPrimitive(type, 0, static_cast<uint32_t>(vertexCount), 0, static_cast<uint32_t>(primitives)) == D3D_OK)
            primitiveCount += primitives;
    }
    // Written to the stage records only, after the draw has used the layered values. The device
    // sees these with the next ApplyState.
    if (layer) {
        Put(TopSt(1).w, kColorOp, 1);
        Put(TopSt(0).w, kColorOp, 4);
    }
    if (unlit)
        TopRs().w[0] |= kLighting.mask();
}

void GxRendererD3D8::DrawMesh(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    // True from Collecting means that the draw has been dealt with, even if it was dropped, so it
    // must not be drawn directly as well.
    if (!Collecting(kMeshSlot, vertices, vertexCount, indices, indexCount))
        DrawSlot(kMeshSlot, vertices, vertexCount, indices, indexCount, PT_TRIANGLELIST);
}

void GxRendererD3D8::DrawColoredMesh(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t)
{
    if (!Collecting(kColoredSlot, vertices, vertexCount, indices, indexCount))
        DrawSlot(kColoredSlot, vertices, vertexCount, indices, indexCount, PT_TRIANGLELIST);
}

void GxRendererD3D8::DrawMesh2UV(const GxVertex2UV* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t)
{
    if (!Collecting(kTwoLayerSlot, vertices, vertexCount, indices, indexCount))
        DrawSlot(kTwoLayerSlot, vertices, vertexCount, indices, indexCount, PT_TRIANGLELIST);
}

void GxRendererD3D8::DrawScreenMesh(const GxScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t)
{
    // Screen meshes skip Collecting and are drawn at once in every batch mode, as are lines and
    // points. They therefore land before triangles that are still waiting for FlushBatches.
    DrawSlot(kScreenSlot, vertices, vertexCount, indices, indexCount, PT_TRIANGLELIST);
}

void GxRendererD3D8::DrawLines(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t)
{
    DrawSlot(kMeshSlot, vertices, vertexCount, indices, indexCount, PT_LINELIST);
}

void GxRendererD3D8::DrawColoredLines(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t)
{
    DrawSlot(kColoredSlot, vertices, vertexCount, indices, indexCount, PT_LINELIST);
}

void GxRendererD3D8::DrawColoredPoints(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t)
{
    DrawSlot(kColoredSlot, vertices, vertexCount, indices, indexCount, PT_POINTLIST);
}

// Batches.

void GxRendererD3D8::SetTextureBatching(uint8_t flag)
{
    uint32_t& w = TopRs().w[0];
    w = flag ? (w | kBatchSortBit) : (w & ~kBatchSortBit);
    m_batchMode = flag ? 1 : 0;
}

void GxRendererD3D8::SetBatchMode(int32_t mode)
{
    // The two settings do different work: the bits in the top render state decide where Collecting
    // puts a draw, while m_batchMode decides how FlushSlot orders it. Modes 1 and 2 sort by depth,
    // 3 by texture name, and 4 keeps the order of the calls. The mode in force at the flush
    // counts, not the one at collection.
    m_batchMode = mode;
    uint32_t& w = TopRs().w[0];
    w &= ~(kBatchSortBit | kBatchTextureBit);
    if (mode == 1)
        w |= kBatchSortBit;
    else if (mode >= 2 && mode <= 4)
        w |= kBatchTextureBit;
}

bool GxRendererD3D8::Collecting(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    const uint32_t w = TopRs().w[0];
    // The sort bit wins if both bits are set. With neither, the caller draws directly.
    const int32_t method = (w & kBatchSortBit) ? kIntoLargeBuffers : (w & kBatchTextureBit) ? kIntoArrays : 0;
    if (method == 0)
        return false;
    // A draw with missing data or less than one triangle is dropped, yet still reported as
    // handled.
    if (vertices && indices && vertexCount > 0 && indexCount >= 3)
        Collect(slot, method, vertices, vertexCount, indices, indexCount);
    return true;
}

void GxRendererD3D8::Collect(int32_t slot, int32_t method, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    Slot& s = m_slots[slot];
    // Indices beyond the last whole triangle are dropped: 8 indices keep 2 triangles.
    const int32_t triangles = indexCount / 3;
    const uint32_t stride = SlotStride(slot);
    // Such a draw would not fit even in an empty slot, so flushing first could not help.
    if (vertexCount > kBatchVertices || triangles > kBatchTriangles) {
        platform::DebugPrintf("Batch: a draw of %d vertices does not fit\n", vertexCount);
        return;
    }
    // Tested before the flush and before any copying, so a refused draw leaves the slot as it was.
    // The depth lookups further down rely on it, as they use these indices to read viewZ.
    for (int32_t i = 0; i < triangles * 3; ++i)
        if (indices[i] >= vertexCount)
            return; // an index past the vertices given: nothing of this draw is kept
    // A slot holding the other method's triangles, or one that would overflow, is drawn first,
    // so nothing collected is lost.
    if (s.collected != 0 && (s.collected != method || s.vertexCount + vertexCount > kBatchVertices ||
                             static_cast<int32_t>(s.textures.size()) + triangles > kBatchTriangles))
        FlushSlot(slot);
    const Matrix& worldTop = m_stacks[0] ? m_stacks[0]->Top() : Matrix::Identity();
    const Matrix& viewTop = m_stacks[1] ? m_stacks[1]->Top() : Matrix::Identity();
    // The number this draw's first vertex gets within the slot; 0 after a flush. With 7000
    // vertices held, a draw of 1500 would reach 8500, over the limit of 8000, so the slot was
    // flushed and base is 0.
    const int32_t base = s.vertexCount;
    const size_t vertexBytes = static_cast<size_t>(vertexCount) * stride, indexCountKept = static_cast<size_t>(triangles) * 3;
    // The vertices and indices go straight to where they are kept: the locked large buffers, or
    // the ends of the slot's arrays.
    uint8_t* at = nullptr;
    uint8_t* shifted = nullptr;
    if (method == kIntoLargeBuffers) {
        if (!s.largeVertices || !s.largeIndices || s.largeVertices->Lock(static_cast<uint32_t>(base) * stride, static_cast<uint32_t>(vertexBytes), &at, 0) != D3D_OK)
            return;
        // The textures list has one entry per triangle, and a triangle's three indices take 6
        // bytes, so with 10 triangles held the new indices start at byte 60. If this lock fails,
        // no count has changed yet and the slot still describes just its earlier draws.
        if (s.largeIndices->Lock(static_cast<uint32_t>(s.textures.size()) * 6, static_cast<uint32_t>(indexCountKept) * 2, &shifted, 0) != D3D_OK) {
            s.largeVertices->Unlock();
            return;
        }
    } else {
        // The write pointers are taken after each resize, because growing a vector can move its
        // storage.
        s.vertices.resize(s.vertices.size() + vertexBytes);
        at = s.vertices.data() + s.vertices.size() - vertexBytes;
        s.indices.resize(s.indices.size() + indexCountKept);
        shifted = reinterpret_cast<uint8_t*>(s.indices.data() + s.indices.size() - indexCountKept);
    }
    std::memcpy(at, vertices, vertexBytes);
    std::vector<float>& viewZ = m_viewZ;
    viewZ.resize(static_cast<size_t>(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i) {
        // Every layout starts with the position.
        float p[3];
        uint8_t* vertex = at + static_cast<size_t>(i) * stride;
        std::memcpy(p, vertex, sizeof p);
        const Vector3 world = Vec3TransformCoord({p[0], p[1], p[2]}, worldTop);
        viewZ[static_cast<size_t>(i)] = Vec3TransformCoord(world, viewTop).z;
        // The arrays mix draws made under different world matrices, so each position is stored
        // already transformed and FlushSlot draws them under an identity matrix. The large buffers
        // keep local positions and are drawn with the world matrix current at the flush.
        if (method == kIntoArrays) {
            const float q[3] = {world.x, world.y, world.z};
            std::memcpy(vertex, q, sizeof q);
        }
    }
    for (size_t i = 0; i < indexCountKept; ++i) {
        // Makes the index count from the start of the slot: with base 100, index 2 becomes 102.
        // The sum stays below 8000, so it fits in 16 bits.
        const uint16_t v = static_cast<uint16_t>(indices[i] + base);
        std::memcpy(shifted + 2 * i, &v, sizeof v);
    }
    if (method == kIntoLargeBuffers) {
        s.largeIndices->Unlock();
        s.largeVertices->Unlock();
    }
    // The texture is noted for every triangle now, since the stack top may be different by the
    // time of the flush.
    TextureRef* texture = TopTexture(0);
    for (int32_t t = 0; t < triangles; ++t) {
        // Uses the caller's unshifted indices, because viewZ covers this draw's vertices alone.
        // The sort key is the mean view depth: corners at 3, 6 and 9 give 6.
        const float depth = viewZ[indices[t * 3]] + viewZ[indices[t * 3 + 1]] + viewZ[indices[t * 3 + 2]];
        s.textures.push_back(texture);
        s.depths.push_back(depth / 3.0f);
    }
    // The counts move on only after every step that can fail, so a draw given up earlier is never
    // counted.
    s.vertexCount += vertexCount;
    s.collected = method;
}

// A slot is drawn at most once, as FlushSlot resets its collected value. Depth is compared within
// a slot only; the slots themselves follow in number order.
void GxRendererD3D8::FlushBatches()
{
    // The large buffers first, then the arrays.
    for (int32_t method : {kIntoLargeBuffers, kIntoArrays})
        for (int32_t slot = 0; slot < 4; ++slot)
            if (m_slots[slot].collected == method)
                FlushSlot(slot);
}

void GxRendererD3D8::FlushSlot(int32_t slot)
{
    Slot& s = m_slots[slot];
    const int32_t method = s.collected;
    const size_t triangles = s.textures.size();
    // Triangle numbers are sorted instead of the data, so that indices and textures can both be
    // rearranged by the same order afterwards.
    std::vector<size_t> order(triangles);
    std::iota(order.begin(), order.end(), size_t{0});
    // Larger depths come first, so depths 2, 9 and 5 give the order 1, 2, 0. The stable sort keeps
    // triangles of equal depth in the order they were submitted.
    if (m_batchMode == 1 || m_batchMode == 2)
        std::stable_sort(order.begin(), order.end(), [&s](size_t l, size_t r) { return s.depths[l] > s.depths[r]; });
    else if (m_batchMode == 3)
        std::stable_sort(order.begin(), order.end(), [&s](size_t l, size_t r) {
            const TextureRef* a = s.textures[l];
            const TextureRef* c = s.textures[r];
            // Triangles without a texture come before those with one, and two without count as
            // equal, which keeps the ordering valid for the sort and avoids reading a null name.
            if (!a || !c)
                return !a && c;
            return std::strcmp(a->name, c->name) < 0;
        });
    // The index triples in drawing order, where the draws read them.
    std::vector<uint16_t> sorted(triangles * 3);
    uint8_t* large = nullptr;
    if (method == kIntoLargeBuffers && triangles > 0 &&
        (!s.largeIndices || s.largeIndices->Lock(0, static_cast<uint32_t>(triangles) * 6, &large, 0) != D3D_OK))
        large = nullptr;
    for (size_t k = 0; k < triangles; ++k) {
        if (method == kIntoLargeBuffers && large)
            std::memcpy(&sorted[k * 3], large + order[k] * 6, 6);
        else if (method == kIntoArrays)
            std::copy_n(s.indices.begin() + static_cast<ptrdiff_t>(order[k] * 3), 3, sorted.begin() + static_cast<ptrdiff_t>(k * 3));
    }
    if (large) {
        // Written back only once all triples have been gathered in sorted; rearranging them in
        // place would overwrite some not yet read. The unlock must come before the draws that read
        // this buffer.
        std::memcpy(large, sorted.data(), sorted.size() * 2);
        s.largeIndices->Unlock();
    }
    std::vector<TextureRef*> textures(triangles);
    for (size_t k = 0; k < triangles; ++k)
        textures[k] = s.textures[order[k]];

    // The draws below go direct.
    uint32_t& word0 = TopRs().w[0];
    const uint32_t saved = word0 & (kBatchSortBit | kBatchTextureBit);
    // The array runs are drawn through DrawMesh and its siblings, which ask Collecting first. With
    // a bit still set they would add to the very slot being emptied instead of drawing.
    word0 &= ~(kBatchSortBit | kBatchTextureBit);
    const int32_t savedMode = m_matrixMode;
    if (method == kIntoArrays) {
        // Mode 0 selects the world stack, so the identity is pushed there whatever mode the caller
        // had chosen.
        m_matrixMode = 0;
        PushIdentity();
    }
    // If the large index buffer could not be locked, nothing is drawn, but the slot is still
    // emptied below.
    const bool drawable = method == kIntoArrays || large;
    size_t first = 0;
    while (drawable && first < triangles) {
        size_t end = first + 1;
        // A run ends where the texture pointer changes: textures A, A, B, A make three runs. After
        // a depth sort one texture may thus be drawn in several runs.
        while (end < triangles && textures[end] == textures[first])
            ++end;
        // The run's texture goes on the stack so that ApplyState binds it; the matching pop gives
        // the caller's texture back its place.
        PushTexture(textures[first], 0);
        if (method == kIntoArrays) {
            DrawRunFromArrays(slot, sorted.data() + first * 3, static_cast<int32_t>((end - first) * 3));
        } else if (m_device) {
            const bool unlit = slot == kColoredSlot || slot == kScreenSlot;
            if (unlit)
                TopRs().w[0] &= ~kLighting.mask();
            ApplyState(false);
            BindBuffers(s.largeVertices, s.largeIndices, kSlotKind[slot]);
            // Every run shares the slot's full vertex range and differs only in where its indices
            // start: a run from triangle 2 starts at index 6.
            if (m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, static_cast<uint32_t>(s.vertexCount), static_cast<uint32_t>(first * 3),
                                               static_cast<uint32_t>(end - first)) == D3D_OK)
                primitiveCount += static_cast<int32_t>(end - first);
            if (unlit)
                TopRs().w[0] |= kLighting.mask();
        }
        PopTexture(0);
        first = end;
    }
    if (method == kIntoArrays) {
        // Popped while mode 0 is still set, so that the pop meets the stack that was pushed; only
        // then does the caller's mode return.
        PopMatrix();
        m_matrixMode = savedMode;
    }
    TopRs().w[0] |= saved;
    // All per-triangle lists and counts are reset together, because Collect derives its write
    // offsets from them.
    s.collected = 0;
    s.vertexCount = 0;
    s.vertices.clear();
    s.indices.clear();
    s.textures.clear();
    s.depths.clear();
}

void GxRendererD3D8::DrawTriangles(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount)
{
    switch (slot) {
    case kMeshSlot: DrawMesh(static_cast<const GxVertex*>(vertices), vertexCount, indices, indexCount); break;
    case kColoredSlot: DrawColoredMesh(static_cast<const GxColoredVertex*>(vertices), vertexCount, indices, indexCount, 0, 0); break;
    case kTwoLayerSlot: DrawMesh2UV(static_cast<const GxVertex2UV*>(vertices), vertexCount, indices, indexCount, 0, 0); break;
    // The screen slot is never collected, so no run of it can arrive here.
    default: break;
    }
}

void GxRendererD3D8::DrawRunFromArrays(int32_t slot, const uint16_t* indices, int32_t indexCount)
{
    Slot& s = m_slots[slot];
    // A small slot sends its whole vertex array with each run, so the run's indices work
    // unchanged.
    if (s.vertexCount <= kSmallVertices && indexCount <= kSmallIndices) {
        DrawTriangles(slot, s.vertices.data(), s.vertexCount, indices, indexCount);
        return;
    }
    // More than one direct draw holds: pieces of the run, each with only the vertices it uses.
    const uint32_t stride = SlotStride(slot);
    std::vector<uint8_t> pieceVertices;
    std::vector<uint16_t> pieceIndices;
    std::unordered_map<uint16_t, uint16_t> local;
    // The size of local is also the number of vertices in the piece, so all three containers must
    // be cleared together. An empty piece draws nothing.
    auto drawPiece = [&]() {
        if (!pieceIndices.empty())
            DrawTriangles(slot, pieceVertices.data(), static_cast<int32_t>(local.size()), pieceIndices.data(), static_cast<int32_t>(pieceIndices.size()));
        pieceVertices.clear();
        pieceIndices.clear();
        local.clear();
    };
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        // Allows for three new vertices before taking a triangle, so none is split between pieces:
        // with 1998 vertices held, 2001 would exceed 2000 and the piece is drawn first. The index
        // limit allows 1000 triangles a piece.
        if (local.size() + 3 > static_cast<size_t>(kSmallVertices) || pieceIndices.size() + 3 > static_cast<size_t>(kSmallIndices))
            drawPiece();
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = indices[t + k];
            // The size is read before the insertion, so a new vertex gets the next free number,
            // and one already seen keeps its own: indices 7, 9, 7 become 0, 1, 0 with two vertices
            // copied.
            auto [it, added] = local.emplace(index, static_cast<uint16_t>(local.size()));
            if (added)
                pieceVertices.insert(pieceVertices.end(), s.vertices.begin() + static_cast<ptrdiff_t>(index) * stride,
                                     s.vertices.begin() + static_cast<ptrdiff_t>(index + 1) * stride);
            pieceIndices.push_back(it->second);
        }
    }
    // Draws what is left after the last full piece.
    drawPiece();
}
