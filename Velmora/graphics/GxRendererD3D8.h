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
    void DrawColoredMesh(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t) override;
    void DrawScreenMesh(const GxScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) override;
    void PushTexture(TextureRef* texture, int32_t stage) override;
    void PopTexture(int32_t stage) override;
    bool LockTexture(GxTextureLock* out, TextureRef* texture) override;
    void UnlockTexture(TextureRef* texture) override;
    GxTextureHandle LoadTextureFile(const char* name, uint32_t flags) override;
    GxTextureHandle CreateTexture(const char* name, uint32_t flags, int32_t sizeIndex) override;
    void DestroyTexture(GxTextureHandle texture) override;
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
    // Why each hardware device was or was not chosen, for the windowed-selection lines.
    bool m_anyHardware = false, m_hardwareWithModes = false, m_windowedHardware = false, m_desktopHardware = false;
};

// The name of a Direct3D format in the mode-list output.
const char* FormatName(platform::gl::Format format);
