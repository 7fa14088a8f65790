// The renderer on the Direct3D-8-shaped device layer: adapters, devices and display modes,
// device creation and set-up, presentation with the lost-device path, the matrix stacks and
// the texture resources the 2D layer needs.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/graphics/AdapterInfo.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/GxRenderState.h"
#include "dibutils/GxServices.h"
#include "platform/gl/D3D8.h"

class GxRendererD3D8 : public GxRenderer {
public:
    static constexpr int kMaxAdapters = 10;
    static constexpr int kMaxDevices = 5;
    static constexpr int kMaxModes = 150;
    static constexpr int kTextureStackDepth = 100;
    static constexpr uint32_t kPowerBroadcastMessage = 0x0218;

    struct ModeRecord {
        uint32_t width = 0, height = 0;
        platform::gl::Format format = platform::gl::FMT_UNKNOWN;
        uint32_t behaviour = 0;
        platform::gl::Format depthFormat = platform::gl::FMT_UNKNOWN;
    };
    struct DeviceRecord {
        platform::gl::DeviceType type = platform::gl::DEVTYPE_HAL;
        platform::gl::Caps caps;
        const char* shortName = "";
        bool canRenderWindowed = false;
        int32_t modeCount = 0;
        std::array<ModeRecord, kMaxModes> modes;
        int32_t defaultMode = 0;
        bool windowed = false;
        uint32_t multiSampleType = 0;
    };
    struct AdapterRecord {
        platform::gl::AdapterIdentifier identifier;
        platform::gl::DisplayMode desktop;
        int32_t deviceCount = 0;
        std::array<DeviceRecord, kMaxDevices> devices;
        int32_t selectedDevice = 0;
    };

    GxRendererD3D8();
    ~GxRendererD3D8() override;

    // Fills the adapter table and answers one AdapterInfo per usable adapter (empty: none).
    std::vector<AdapterInfo> BuildModeList(bool windowed);
    // 0, or E_FAIL without a Direct3D object, for a choice outside the lists, or when the device
    // cannot be made. A null choice, or an adapter index past the list, means adapter 0, device 0, mode 1.
    platform::gl::HRESULT CreateDevice(platform::gl::WindowHandle window, const DisplayChoice* choice);
    platform::gl::HRESULT PresentFrame();
    void ReleaseMatrixStacks();
    void RestoreDevice();
    // The first back buffer with a reference for the caller, or null.
    platform::gl::Surface* GetBackBuffer();
    int32_t Resize(int32_t width, int32_t height);
    void GetViewportSize(int32_t* width, int32_t* height) const;

    // GxRenderer.
    void BeginScene() override;
    void Clear(uint8_t flags) override;
    void EndScene() override;
    void FlushBatches() override;
    void SetBatchMode(int32_t mode) override;
    void SetTextureBatching(uint8_t flag) override;
    int32_t BatchMode() const { return m_batchMode; }
    // Direct draws hold at most this many; a larger one draws nothing.
    static constexpr int32_t kSmallVertices = 2000, kSmallIndices = 3000;
    static constexpr int32_t kBatchVertices = 8000, kBatchIndices = 12000, kBatchTriangles = 4000;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Idle() override {}
    void SetPerspective(float fieldOfView, float aspect, float nearPlane, float farPlane) override;
    void SetOrthographic(float left, float right, float top, float bottom, float nearPlane, float farPlane) override;
    void MatrixMode(int32_t mode) override;
    void PushMatrix() override;
    void PushIdentity() override;
    void PopMatrix() override;
    void Translate(float x, float y, float z) override;
    void Scale(float x, float y, float z) override;
    void RotateX(float angle) override;
    void RotateY(float angle) override;
    void RotateZ(float angle) override;
    void Rotate(float angle, float x, float y, float z) override;
    void TranslateGlobal(float x, float y, float z) override;
    void ScaleGlobal(float x, float y, float z) override;
    void RotateXGlobal(float angle) override;
    void RotateYGlobal(float angle) override;
    void RotateZGlobal(float angle) override;
    void RotateGlobal(float angle, float x, float y, float z) override;
    void SetCameraView(float x, float y, float z, float roll, float pitch, float yaw) override;
    void DrawMesh(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount) override;
    void DrawColoredMesh(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t) override;
    void DrawScreenMesh(const GxScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) override;
    void DrawMesh2UV(const GxVertex2UV* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t) override;
    void DrawLines(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) override;
    void DrawColoredLines(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) override;
    void DrawColoredPoints(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) override;
    GxVertexBuffer* CreateVertexBuffer(int32_t count, int32_t kind) override;
    GxIndexBuffer* CreateIndexBuffer(int32_t count) override;
    void ReleaseVertexBuffer(GxVertexBuffer* buffer) override;
    void ReleaseIndexBuffer(GxIndexBuffer* buffer) override;
    void* LockVertexBuffer(GxVertexBuffer* buffer) override;
    void UnlockVertexBuffer(GxVertexBuffer* buffer) override;
    void* LockIndexBuffer(GxIndexBuffer* buffer) override;
    void UnlockIndexBuffer(GxIndexBuffer* buffer) override;
    void DrawBufferRange(int32_t firstVertex, int32_t vertexCount, int32_t firstIndex, int32_t triangleCount, int32_t kind) override;
    void DrawBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t vertexCount, int32_t triangleCount, int32_t kind) override;
    void SetBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t kind) override;
    // The vertex format of a kind (for kinds 4 and 5 the shader handle): 0 draws nothing.
    uint32_t KindFormat(int32_t kind) const;
    // Whether any of the renderer's own draw buffers is locked (none is between calls).
    bool AnyDrawBufferLocked() const;
    void PushTexture(TextureRef* texture, int32_t stage) override;
    void PopTexture(int32_t stage) override;
    void SetTopTexture(TextureRef* texture, int32_t stage) override;
    void SetCullNone(uint8_t flag) override;
    void SetZWrite(uint8_t flag) override;
    void SetZTest(uint8_t flag) override;
    void SetZTestLessEqual(uint8_t flag) override;
    void SetAlphaBlend(uint8_t flag) override;
    void SetDither(uint8_t flag) override;
    void SetFillMode(int32_t mode) override;
    void SetTextureClamp(uint8_t flag) override;
    void SetBlendMode(int32_t mode) override;
    void SetAdditiveLayer(uint8_t flag) override;
    void SetTextureLayer(uint8_t flag) override;
    void SetFog(int32_t mode, float r, float g, float b, float start, float end, float density) override;
    void SetLighting(uint8_t flag) override;
    void SetMaterial(const GxMaterial& material) override;
    void SetLight(int32_t index, const GxLight* light) override;
    void DisableLight(int32_t index) override;
    void PushRenderState() override;
    void PopRenderState() override;
    void PushTextureStages() override;
    void PopTextureStages() override;
    void TransformPoint(GxPoint3* out, const GxPoint3& in) override;
    void InverseTransformPoint(GxPoint3* out, const GxPoint3& in) override;
    uint8_t IsSphereVisible(float x, float y, float z, float radius) override;
    void GetPickRay(int32_t screenX, int32_t screenY, GxPoint3* origin, GxPoint3* direction) override;
    // Sends the top records where they differ from what the device last received (all of them
    // with force); every draw runs it first.
    void ApplyState(bool force);
    const gxstate::RenderStateRecord& TopRenderState() const { return m_renderStates[m_renderStateTop]; }
    const gxstate::StageRecord& TopStage(int32_t stage) const { return m_stages[stage][m_stageTop]; }
    int32_t RenderStateDepth() const { return m_renderStateTop; }
    bool LockTexture(GxTextureLock* out, TextureRef* texture) override;
    void UnlockTexture(TextureRef* texture) override;
    GxTextureHandle LoadTextureFile(const char* name, uint32_t flags) override;
    GxTextureHandle CreateTexture(const char* name, uint32_t flags, int32_t sizeIndex) override;
    void DestroyTexture(GxTextureHandle texture) override;
    // Vertex kinds 4 and 5: shaders made at device set-up from "CausticShader.vsh" and
    // "SimpleVS2.vsh" (read as textures are); a missing file leaves its kind without one (0).
    platform::gl::HRESULT CreateVertexShaders();
    void ReleaseVertexShaders();
    void ReleaseVertexShader(int32_t kind);
    uint32_t VertexShaderOfKind(int32_t kind) const;
    // What the buffer draws of kinds 4 and 5 send: the constant registers, and the matrices of the
    // current stack tops (kind 4 also sets its blending in the top render state).
    void SetShaderConstants(int32_t kind);
    void SetShaderMatrices(int32_t kind);
    // The 3D world's scale; the shaders' fade distance is divided by it.
    float worldScale = 1.0f;
    // Fills a screen rectangle with a colour (the quad clear).
    void DrawScreenRect(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint32_t colour);

    // Device-side state read and set by the 2D layer.
    bool HasDirect3D() const { return m_d3d != nullptr; }
    platform::gl::Device* Device() const { return m_device; }
    const platform::gl::Caps& DeviceCaps() const { return m_caps; }
    const AdapterRecord* Adapter(int32_t index) const;
    int32_t AdapterCount() const { return m_adapterCount; }
    int32_t SelectedAdapter() const { return m_selectedAdapter; }
    TextureRef* TopTexture(int32_t stage) const;
    const platform::gl::MatrixStack* Stack(int32_t mode) const;

    uint8_t deviceReady = 0;
    uint8_t windowedRequest = 0;
    platform::gl::PresentParameters presentParams;
    platform::gl::DisplayMode displayMode;
    platform::gl::Format alphaTextureFormat = platform::gl::FMT_UNKNOWN;
    platform::gl::Format opaqueTextureFormat = platform::gl::FMT_UNKNOWN;
    uint8_t bumpCapable = 0;
    uint8_t g400 = 0;
    uint8_t clearWithQuad = 0;
    double frameTime = 0.0;
    double accumulatedTime = 0.0;
    int32_t renderStateChanges = 0, stageChanges = 0, textureChanges = 0;
    std::string archiveName = "3d";
    std::string folderName = kDefaultGraphicsFolder; // the layer sets its services' folder at Init
    uint8_t readFromArchive = 0;
    // Where textures come from: the archive reader (with readFromArchive) or, without it, the
    // folder of loose bitmaps (empty: the current folder).
    GxArchiveReader* archive = nullptr;
    std::string textureFolder;
    int32_t minDepthBits = 16, minStencilBits = 0;
    uint8_t useDepthBuffer = 1;
    // Where a failed reset posts its power-broadcast message (the window's owner decides).
    std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> postMessage;

private:
    void ListAdapter(uint32_t adapter);
    bool SetUpDevice();
    void LoadStackTop(int32_t mode);
    platform::gl::MatrixStack* Current();
    void AfterMatrixChange();

    platform::gl::Direct3D* m_d3d = nullptr;
    platform::gl::Device* m_device = nullptr;
    platform::gl::Caps m_caps;
    std::vector<AdapterRecord> m_adapters; // at most kMaxAdapters
    int32_t m_adapterCount = 0;
    int32_t m_selectedAdapter = 0;
    int32_t m_matrixMode = 0;
    std::array<std::unique_ptr<platform::gl::MatrixStack>, 4> m_stacks;
    std::array<std::array<TextureRef*, kTextureStackDepth>, 4> m_textureStacks = {};
    std::array<int32_t, 4> m_textureTops = {};
    // Draw slots: 0 kind 0 (meshes, lines), 1 kind 1 (coloured), 2 kind 3 (screen), 3 kind 2
    // (two texture pairs). Each has small buffers for direct draws, large buffers that batch
    // mode 1 collects into, and arrays that batch modes 2 to 4 collect into (world positions).
    static constexpr int kKinds = 9;
    struct Slot {
        platform::gl::VertexBuffer* smallVertices = nullptr;
        platform::gl::IndexBuffer* smallIndices = nullptr;
        platform::gl::VertexBuffer* largeVertices = nullptr;
        platform::gl::IndexBuffer* largeIndices = nullptr;
        // What was collected and where: 0 nothing, 1 the large buffers, 2 the arrays.
        int32_t collected = 0;
        int32_t vertexCount = 0;
        std::vector<uint8_t> vertices; // the arrays' vertices, in the slot's layout
        std::vector<uint16_t> indices; // the arrays' indices
        std::vector<TextureRef*> textures;
        std::vector<float> depths;
    };
    // Around buffer draws of a kind: lighting off for the unlit kinds, the shader kinds' state, apply.
    bool BeforeKindDraw(int32_t kind, bool constants);
    void AfterKindDraw(int32_t kind);
    void BindBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t kind);
    void MakeDrawBuffers();
    void ReleaseDrawBuffers();
    void DrawSlot(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, platform::gl::PrimitiveType type);
    bool CopyToSmallBuffers(Slot& s, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount);
    bool Collecting(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount);
    void Collect(int32_t slot, int32_t method, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount);
    void FlushSlot(int32_t slot);
    void DrawRunFromArrays(int32_t slot, const uint16_t* indices, int32_t indexCount);
    void DrawTriangles(int32_t slot, const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount);
    std::array<Slot, 4> m_slots;
    std::vector<float> m_viewZ; // kept so collecting a draw reuses its store
    int32_t m_batchMode = 0;
    // The buffers of the last SetBuffers, held until the next.
    platform::gl::VertexBuffer* m_setVertices = nullptr;
    platform::gl::IndexBuffer* m_setIndices = nullptr;
    // A texture file's bytes by bare name, from the "3d" archive or the texture folder.
    bool ReadTextureBytes(const std::string& fileName, std::vector<uint8_t>& bytes);
    void InitStateRecords();
    void SetUpStageDefaults();
    void ApplyTextures();
    void ComputeVisibilityPlanes(const platform::gl::Matrix& projection);
    gxstate::RenderStateRecord& TopRs() { return m_renderStates[m_renderStateTop]; }
    gxstate::StageRecord& TopSt(int32_t stage) { return m_stages[stage][m_stageTop]; }
    std::array<gxstate::RenderStateRecord, kTextureStackDepth> m_renderStates;
    int32_t m_renderStateTop = 0;
    // Stages share one top index: they are pushed and popped together.
    std::array<std::array<gxstate::StageRecord, kTextureStackDepth>, 4> m_stages;
    int32_t m_stageTop = 0;
    gxstate::RenderStateRecord m_shadow;
    uint32_t m_shadowBlendMode = 0;
    std::array<gxstate::StageRecord, 4> m_shadowStages;
    std::array<TextureRef*, 4> m_boundTextures = {};
    bool m_texturesUnknown = true; // after a forced apply every stage binds again
    GxTextureHandle m_overrideTexture = nullptr;
    std::array<uint32_t, 2> m_vertexShaders = {}; // kinds 4 and 5
    // Unit normals of the four side planes of the view volume, set by SetPerspective.
    std::array<platform::gl::Vector3, 4> m_visibilityPlanes = {};
    // Why each hardware device was or was not chosen, for the windowed-selection lines.
    bool m_anyHardware = false, m_hardwareWithModes = false, m_windowedHardware = false, m_desktopHardware = false;
};

// The name of a Direct3D format in the mode-list output.
const char* FormatName(platform::gl::Format format);
