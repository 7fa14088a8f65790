// The ".j3d" model library: the file parsed into checked in-memory records (no device needed),
// models shared by name, drawn as a node tree through the renderer, and asked about rays and
// box overlaps for picking and collision.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"

class GxArchiveReader;

using J3dVertex = GxVertex;

struct J3dNode {
    char name[32];
    float offset[3];
    float rotationY, rotationX, rotationZ; // radians
    // Node indices, -1 for none; checked to form a tree from node 0.
    int32_t nextSibling, link2, link3, firstChild;
    int32_t triangleCount, firstTriangle, vertexCount, firstVertex;
    int32_t textureRuns; // 0 none, 1 one for the node, more: per triangle run
    int32_t material;    // -1 for none
    int32_t drawFlag;    // the node and its subtree are drawn only while 1
    int32_t index;
};

// Ambient is the file's first colour, diffuse its second.
struct J3dMaterial {
    float ambient[4], diffuse[4], specular[4], emissive[4];
    float power;
};

// A node's box in its parent's frame (its offset applied, no rotation).
struct J3dBox {
    float min[3], max[3], centre[3];
    float radius;
    float half[3];
};

struct J3dData {
    static constexpr int kMaxTextures = 8;
    std::vector<J3dVertex> vertices;
    std::vector<uint16_t> indices; // model-wide vertex numbers, three per triangle
    std::vector<std::string> textureNames; // all names in the file
    std::vector<J3dNode> nodes;
    std::vector<int8_t> triangleTextures;
    std::vector<J3dMaterial> materials;
};

// Parses a whole ".j3d" image; false with a message when any count, range, index, name or link
// does not fit the file.
bool ParseJ3d(const uint8_t* data, size_t size, J3dData& out, std::string& error);
// The generator's side: the file image of the records (indices back to node-relative).
std::vector<uint8_t> WriteJ3d(const J3dData& data);

// Where model images come from; the default reads the named file.
using J3dLoader = bool (*)(const char* name, std::vector<uint8_t>& image);
void SetModelLoader(J3dLoader loader);
// The 3D world's reader: the member of the graphics folder's "3d" archive.
void InstallWorldAllocators(GxArchiveReader* archives, const std::string& graphicsFolder);

class J3dModel {
public:
    J3dModel(const char* name, GxRenderer* renderer);
    virtual ~J3dModel();
    J3dModel(const J3dModel&) = delete;
    J3dModel& operator=(const J3dModel&) = delete;

    virtual void Draw(bool cull, bool twoPass, bool useBuffers, bool layerPass, TextureRef* layerTexture);
    const J3dNode* FindNode(const char* name) const;
    J3dNode* FindNode(const char* name);
    bool GetNodeBox(J3dBox* out, const char* name) const;
    void SetMaterialAlpha(float value);
    bool IntersectSegment(const float origin[3], const float direction[3], int32_t* count, float (*points)[3], int32_t maximum, bool nearest);
    bool Collides(const J3dModel& other, const float positionA[3], const float attitudeA[3], const float positionB[3], const float attitudeB[3]) const;

    bool loaded = false;
    float radius = 0;
    float boundsMin[3] = {}, boundsMax[3] = {};
    std::string error; // why the model did not load
    const J3dData& Data() const { return m_data; }
    const J3dNode* HitNode() const { return m_hitNode; }
    TextureRef* Texture(int32_t i) const { return i >= 0 && i < J3dData::kMaxTextures ? m_textures[i] : nullptr; }

private:
    enum class Pass { All, Opaque, Translucent };
    void DrawTree(int32_t node, bool cull, Pass pass);
    void DrawNode(const J3dNode& n);
    void DrawRange(int32_t firstVertex, int32_t vertexCount, int32_t firstTriangle, int32_t triangleCount, TextureRef* texture);

    J3dData m_data;
    std::vector<J3dBox> m_boxes;
    GxRenderer* m_renderer = nullptr;
    TextureRef* m_textures[J3dData::kMaxTextures] = {};
    int32_t m_shaderKind = 0;
    bool m_useBuffers = false;
    GxVertexBuffer* m_vertexBuffer = nullptr;
    GxIndexBuffer* m_indexBuffer = nullptr;
    const J3dNode* m_hitNode = nullptr;
    std::vector<uint16_t> m_localIndices; // kept so the direct draws reuse its store
};

// Models shared by name (letter case ignored) with a count of users.
void InitModelCache();
void FreeModelCache();
J3dModel* GetModel(const char* name, GxRenderer* renderer);
void ReleaseModel(J3dModel* model);
// The archive member of a model a database record names (at most width characters): the name
// with ".j3d" when it has no extension of its own; empty stays empty.
std::string ModelMemberName(const char* name, size_t width);
