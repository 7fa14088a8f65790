// The renderer's life on the device layer: adapters and modes, device creation and set-up,
// presentation, matrix stacks, texture stacks and texture resources.
#include "Velmora/graphics/GxRendererD3D8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/DebugSink.h"

using namespace platform::gl;

namespace {

// Full-screen sizes the mode list may offer. AllowedMode compares both numbers exactly, so a 1152
// x 864 mode is dropped even though it lies between two entries.
constexpr uint32_t kAllowedSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// Filters the modes an adapter reports. Two 16-bit formats get through, so a 1024 x 768 mode
// passes in FMT_R5G6B5 and fails in FMT_X8R8G8B8.
bool AllowedMode(const DisplayMode& m)
{
    if (m.width <= 639 || m.height <= 479 || (m.format != FMT_R5G6B5 && m.format != FMT_X1R5G5B5))
        return false;
    for (const auto& s : kAllowedSizes)
        if (m.width == s[0] && m.height == s[1])
            return true;
    return false;
}

// One depth buffer format with the bit counts that ListAdapter compares with minDepthBits and
// minStencilBits.
struct DepthCandidate {
    Format format;
    int32_t depthBits;
    int32_t stencilBits;
};
// The order is the preference, because ListAdapter takes the first entry that meets both minimums
// and that the device accepts. With minimums of 16 depth and 1 stencil bits, D16 fails on stencil,
// D15S1 on depth and D24X8 on stencil, so D24S8 is the first one tried on the device.
constexpr DepthCandidate kDepthFormats[] = {
    {FMT_D16, 16, 0}, {FMT_D15S1, 15, 1}, {FMT_D24X8, 24, 0}, {FMT_D24S8, 24, 8}, {FMT_D24X4S4, 24, 4}, {FMT_D32, 32, 0},
};

// Preference order for textures with alpha. CreateDevice keeps the first format the device
// supports, so moving an entry changes what textures get.
const Format kAlphaCandidates[] = {FMT_A8R8G8B8, FMT_A8R3G3B2, FMT_A4R4G4B4, FMT_A1R5G5B5};
// The same kind of preference list for textures without alpha.
const Format kOpaqueCandidates[] = {FMT_R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_X4R4G4B4, FMT_R3G3B2};

// Reduces a format to the small code stored in the list handed to callers. Modes have passed
// AllowedMode by then, so the list holds 1 for FMT_R5G6B5 and 0 for FMT_X1R5G5B5.
int32_t PixelKind(Format f) { return f == FMT_X8R8G8B8 ? 2 : f == FMT_R5G6B5 ? 1 : 0; }

uint32_t PackArgb(Format f, uint32_t argb)
{
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (f == FMT_R5G6B5)
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    if (f == FMT_X1R5G5B5)
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return argb;
}

} // namespace

// Gives printable text for the mode log. The default branch returns a string too, so the result
// can go straight to a %s without a null check.
const char* FormatName(Format format)
{
    switch (format) {
    case FMT_R8G8B8: return "R8G8B8";
    case FMT_A8R8G8B8: return "A8R8G8B8";
    case FMT_X8R8G8B8: return "X8R8G8B8";
    case FMT_R5G6B5: return "R5G6B5";
    case FMT_X1R5G5B5: return "X1R5G5B5";
    case FMT_A1R5G5B5: return "A1R5G5B5";
    case FMT_A4R4G4B4: return "A4R4G4B4";
    case FMT_R3G3B2: return "R3G3B2";
    case FMT_A8R3G3B2: return "A8R3G3B2";
    case FMT_UNKNOWN: return "UNKNOWN";
    default: return "other";
    }
}

// Obtains only the Direct3D object. The device comes later, from BuildModeList followed by
// CreateDevice. A failed creation leaves m_d3d null, which both of those methods test for.
GxRendererD3D8::GxRendererD3D8()
{
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    InitStateRecords();
}

// Tears down from the dependants to the owner: textures, shaders and draw buffers belong to the
// device, so they go before it, and the Direct3D object that made the device goes last.
GxRendererD3D8::~GxRendererD3D8()
{
    deviceReady = 0;
    // Empties the texture stacks first, so no pushed entry is still current while the textures
    // behind them are released.
    for (int32_t s = 0; s < 4; ++s)
        m_textureTops[s] = 0;
    DestroyTexture(m_overrideTexture);
    m_overrideTexture = nullptr;
    DropCachedTextures();
    ReleaseMatrixStacks();
    ReleaseVertexShaders();
    ReleaseDrawBuffers();
    if (m_device)
        m_device->Release();
    m_device = nullptr;
    if (m_d3d)
        m_d3d->Release();
    m_d3d = nullptr;
}

// Rebuilds the adapter records from nothing and returns a plain copy for callers. It must run
// before CreateDevice, which fails while there are no records and reads windowedRequest to choose
// between window and full screen.
std::vector<AdapterInfo> GxRendererD3D8::BuildModeList(bool windowed)
{
    // Stored before the early return, so the request is remembered even when there is no Direct3D
    // object and the list comes back empty.
    windowedRequest = windowed ? 1 : 0;
    m_adapters.clear();
    m_adapterCount = 0;
    m_selectedAdapter = 0;
    // These four flags are filled in by ListAdapter across the adapters and are read below only to
    // explain in the log why the reference device was picked.
    m_anyHardware = m_hardwareWithModes = m_windowedHardware = m_desktopHardware = false;
    std::vector<AdapterInfo> list;
    if (!m_d3d)
        return list;

    platform::DebugWrite("\n\nBuilding Driver/mode list...\n\n");
    const uint32_t count = m_d3d->GetAdapterCount();
    // ListAdapter raises m_adapterCount only for an adapter with at least one listed device, so
    // the limit counts stored adapters, not examined ones.
    for (uint32_t a = 0; a < count && m_adapterCount < kMaxAdapters; ++a)
        ListAdapter(a);

    // Selects the first device that can draw in a window, going adapter by adapter. Within an
    // adapter the hardware device is listed ahead of the reference one, so the reference device
    // wins there only if the hardware device is absent or not windowed.
    if (windowed) {
        bool found = false;
        for (int32_t a = 0; a < m_adapterCount && !found; ++a)
            for (int32_t d = 0; d < m_adapters[a].deviceCount && !found; ++d)
                if (m_adapters[a].devices[d].windowed) {
                    found = true;
                    m_selectedAdapter = a;
                    m_adapters[a].selectedDevice = d;
                    if (m_adapters[a].devices[d].type == DEVTYPE_REF) {
                        // The tests run from the broadest cause to the narrowest, so the log names
                        // the first requirement that no hardware device met.
                        if (!m_anyHardware)
                            platform::DebugWrite("No hardware device, switch to ref device.\n");
                        else if (!m_hardwareWithModes)
                            platform::DebugWrite("Device not HAL compatible, switch to ref device.\n");
                        else if (!m_windowedHardware)
                            platform::DebugWrite("No windowed HAL, switch to ref device.\n");
                        else if (!m_desktopHardware)
                            platform::DebugWrite("No desktop HAL, switch to ref device.\n");
                        else
                            platform::DebugWrite("No HAL in this mode, switch to ref device or new mode.\n");
                    }
                }
    }

    list.resize(static_cast<size_t>(m_adapterCount));
    for (int32_t a = 0; a < m_adapterCount; ++a) {
        AdapterInfo& info = list[a];
        // Clears the whole entry so that device and mode slots beyond the counts read as zero.
        std::memset(&info, 0, sizeof info);
        const AdapterRecord& rec = m_adapters[a];
        info.adapterIndex = a;
        // Cut to the list's 255 characters.
        const size_t len = strnlen(rec.identifier.description, sizeof info.description - 1);
        std::memcpy(info.description, rec.identifier.description, len);
        info.description[len] = 0;
        info.deviceCount = rec.deviceCount;
        for (int32_t d = 0; d < rec.deviceCount; ++d) {
            const DeviceRecord& dev = rec.devices[d];
            AdapterDeviceEntry& e = info.devices[d];
            // Device and mode numbers in the copy equal their positions in the records, which lets
            // CreateDevice use a returned choice directly as indices.
            e.deviceIndex = d;
            // The caller's array has its own limit. Extra modes are cut from the end, which keeps
            // the remaining indices valid.
            e.modeCount = std::min(dev.modeCount, AdapterDeviceEntry::kMaxModes);
            for (int32_t m = 0; m < e.modeCount; ++m)
                e.modes[m] = {m, static_cast<int32_t>(dev.modes[m].width), static_cast<int32_t>(dev.modes[m].height),
                              PixelKind(dev.modes[m].format)};
            e.windowedCapable = dev.canRenderWindowed ? 1 : 0;
        }
    }
    platform::DebugWrite("Finished\n\n");
    return list;
}

// Builds the record of one adapter in three passes: gather distinct display modes, test each
// device type against the formats those modes use, then attach to each device the modes whose
// format it can handle. The record is stored only if some device ends up with a mode.
void GxRendererD3D8::ListAdapter(uint32_t adapter)
{
    AdapterRecord rec;
    m_d3d->GetAdapterIdentifier(adapter, 0, &rec.identifier);
    // Forces a terminator into both strings, because they are later printed with %s and searched
    // with strstr.
    rec.identifier.driver[sizeof rec.identifier.driver - 1] = 0;
    rec.identifier.description[sizeof rec.identifier.description - 1] = 0;
    m_d3d->GetAdapterDisplayMode(adapter, &rec.desktop);

    std::vector<DisplayMode> modes;
    // The desktop format goes in first and stays at index 0. The f == 0 tests below depend on that
    // to recognise it.
    std::vector<Format> formats{rec.desktop.format};
    const uint32_t modeCount = m_d3d->GetAdapterModeCount(adapter);
    for (uint32_t i = 0; i < modeCount; ++i) {
        DisplayMode m;
        if (m_d3d->EnumAdapterModes(adapter, i, &m) != D3D_OK || !AllowedMode(m))
            continue;
        // Refresh rate is wiped so that it plays no part in a mode's identity. A mode of 800 x 600
        // in one format reported at 60, 75 and 85 Hz gives a single entry.
        m.refreshRate = 0;
        bool seen = std::any_of(modes.begin(), modes.end(),
                                [&](const DisplayMode& k) { return k.width == m.width && k.height == m.height && k.format == m.format; });
        if (seen)
            continue;
        modes.push_back(m);
        if (std::find(formats.begin(), formats.end(), m.format) == formats.end())
            formats.push_back(m.format);
    }
    // Groups modes by format, higher format value first, and within a format from narrow to wide
    // and then low to high. Mode indices given to callers follow this order, so changing it
    // changes what a saved index means.
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.format != b.format)
            return a.format > b.format;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    });

    platform::DebugPrintf("Driver: %s\n", rec.identifier.driver);
    platform::DebugPrintf("Description: %s\n", rec.identifier.description);

    // Hardware is examined before reference, and the windowed selection in BuildModeList relies on
    // that order.
    for (DeviceType type : {DEVTYPE_HAL, DEVTYPE_REF}) {
        if (rec.deviceCount >= kMaxDevices)
            break;
        DeviceRecord dev;
        dev.type = type;
        dev.shortName = type == DEVTYPE_HAL ? "HAL" : "REF";
        // A device type whose capabilities cannot be read is left out, and the other type is still
        // tried.
        if (m_d3d->GetDeviceCaps(adapter, type, &dev.caps) != D3D_OK)
            continue;
        // A format that passed the device checks, with the settings that every mode of that format
        // will share.
        struct Usable {
            Format format;
            uint32_t behaviour;
            Format depth;
        };
        std::vector<Usable> usable;
        bool desktopUsable = false;
        for (size_t f = 0; f < formats.size(); ++f) {
            const Format fmt = formats[f];
            // The same format is passed for display and back buffer, so a mode needing a
            // conversion between the two is not offered.
            if (m_d3d->CheckDeviceType(adapter, type, fmt, fmt, false) != D3D_OK)
                continue;
            if (type == DEVTYPE_HAL) {
                // Set before the depth search, so these flags say what the hardware offers even
                // when no depth format suits it.
                m_anyHardware = true;
                if (dev.caps.caps2 & CAPS2_CANRENDERWINDOWED) {
                    m_windowedHardware = true;
                    if (f == 0)
                        m_desktopHardware = true;
                }
            }
            uint32_t behaviour = CREATE_SOFTWARE_VERTEXPROCESSING;
            if ((dev.caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) && dev.caps.vertexShaderVersion >= 0xFFFE0100) {
                behaviour = (dev.caps.devCaps & DEVCAPS_PUREDEVICE) ? (CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE)
                                                                    : CREATE_HARDWARE_VERTEXPROCESSING;
            }
            Format depth = FMT_UNKNOWN;
            if (useDepthBuffer) {
                for (const DepthCandidate& c : kDepthFormats) {
                    if (c.depthBits < minDepthBits || c.stencilBits < minStencilBits)
                        continue;
                    // Two questions are needed: whether the format exists as a depth surface at
                    // all, and whether it may be paired with this colour format.
                    if (m_d3d->CheckDeviceFormat(adapter, type, fmt, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, c.format) == D3D_OK &&
                        m_d3d->CheckDepthStencilMatch(adapter, type, fmt, fmt, c.format) == D3D_OK) {
                        depth = c.format;
                        break;
                    }
                }
                // When depth is wanted but nothing fits, the colour format is dropped altogether.
                // If it was the desktop format, desktopUsable stays false and the device is not
                // marked for windowed use.
                if (depth == FMT_UNKNOWN)
                    continue;
            }
            usable.push_back({fmt, behaviour, depth});
            if (f == 0)
                desktopUsable = true;
        }
        for (const DisplayMode& m : modes) {
            if (dev.modeCount >= kMaxModes)
                break;
            // Joins modes to devices by format. The modes keep their sorted order, and a mode
            // whose format failed above is skipped.
            auto u = std::find_if(usable.begin(), usable.end(), [&](const Usable& x) { return x.format == m.format; });
            if (u == usable.end())
                continue;
            dev.modes[dev.modeCount++] = {m.width, m.height, m.format, u->behaviour, u->depth};
        }
        for (int32_t i = 0; i < dev.modeCount; ++i) {
            const ModeRecord& m = dev.modes[i];
            // Picks the 640 x 480 mode as default and stops at the first 16-bit one. If the device
            // has no such size, defaultMode keeps its initial value.
            if (m.width == 640 && m.height == 480) {
                dev.defaultMode = i;
                if (m.format == FMT_R5G6B5 || m.format == FMT_X1R5G5B5 || m.format == FMT_A1R5G5B5)
                    break;
            }
        }
        // Drawing in a window uses the desktop format, so both that format and the windowed
        // capability are required.
        if (desktopUsable && (dev.caps.caps2 & CAPS2_CANRENDERWINDOWED)) {
            dev.canRenderWindowed = true;
            dev.windowed = true;
        }
        // A device without a full-screen mode is not listed, even if it could have drawn in a
        // window.
        if (dev.modeCount == 0)
            continue;
        if (type == DEVTYPE_HAL)
            m_hardwareWithModes = true;
        platform::DebugPrintf("  Device: %s\n", dev.shortName);
        for (int32_t i = 0; i < dev.modeCount; ++i)
            platform::DebugPrintf("    %d x %d %s\n", dev.modes[i].width, dev.modes[i].height, FormatName(dev.modes[i].format));
        rec.devices[rec.deviceCount++] = dev;
    }
    if (rec.deviceCount == 0)
        return;
    m_adapters.push_back(rec);
    ++m_adapterCount;
}

// Returns null for an index outside the list. The pointer refers into m_adapters, so the next
// BuildModeList call makes it invalid.
const GxRendererD3D8::AdapterRecord* GxRendererD3D8::Adapter(int32_t index) const
{
    return index >= 0 && index < m_adapterCount ? &m_adapters[index] : nullptr;
}

// Turns a choice from the mode list into a working device: fills the presentation parameters,
// replaces an existing device, picks texture formats, then makes buffers and default state. A null
// choice means a default DisplayChoice.
HRESULT GxRendererD3D8::CreateDevice(WindowHandle window, const DisplayChoice* choice)
{
    if (!m_d3d || m_adapterCount == 0)
        return E_FAIL;
    DisplayChoice sel = choice ? *choice : DisplayChoice{};
    // An unknown adapter resets the whole choice, since its device and mode numbers referred to
    // that adapter's lists.
    if (sel.adapter < 0 || sel.adapter >= m_adapterCount)
        sel = DisplayChoice{};
    const AdapterRecord& adapter = m_adapters[sel.adapter];
    // Device and mode indices are checked too: a stale configuration must not index past the lists.
    if (sel.device < 0 || sel.device >= adapter.deviceCount)
        return E_FAIL;
    const DeviceRecord& dev = adapter.devices[sel.device];
    if (sel.mode < 0 || sel.mode >= dev.modeCount)
        return E_FAIL;
    const ModeRecord& mode = dev.modes[sel.mode];
    m_selectedAdapter = sel.adapter;

    PresentParameters pp;
    if (windowedRequest) {
        // A window's back buffer takes the viewport size: edges 100 and 740 give 640. A reversed
        // viewport is held at 0, for which Direct3D uses the window's client size.
        pp.backBufferWidth = static_cast<uint32_t>(std::max(viewportX2 - viewportX1, 0));
        pp.backBufferHeight = static_cast<uint32_t>(std::max(viewportY2 - viewportY1, 0));
        pp.backBufferFormat = adapter.desktop.format;
    } else {
        pp.backBufferWidth = mode.width;
        pp.backBufferHeight = mode.height;
        pp.backBufferFormat = mode.format;
    }
    pp.backBufferCount = 1;
    pp.multiSampleType = dev.multiSampleType;
    pp.swapEffect = SWAPEFFECT_FLIP;
    pp.deviceWindow = window;
    pp.windowed = windowedRequest != 0;
    pp.enableAutoDepthStencil = useDepthBuffer != 0;
    pp.autoDepthStencilFormat = mode.depthFormat;
    // Without this flag the surface returned by GetBackBuffer could not be locked for direct pixel
    // access.
    pp.flags = PRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Kept as a member because PresentFrame passes the same parameters to Reset after the device
    // is lost.
    presentParams = pp;

    // Shaders and draw buffers were made by the old device, so they are released while it still
    // exists.
    if (m_device) {
        ReleaseVertexShaders();
        ReleaseDrawBuffers();
        m_device->Release();
        m_device = nullptr;
    }
    // The FPU flag stops Direct3D from lowering the thread's floating-point precision, which would
    // affect calculations elsewhere in the program.
    if (m_d3d->CreateDevice(static_cast<uint32_t>(sel.adapter), dev.type, window, CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE,
                            &presentParams, &m_device) != D3D_OK ||
        !m_device) {
        m_device = nullptr;
        return E_FAIL;
    }

    // The texture checks below depend on the display format, so the mode actually in force is read
    // first.
    m_device->GetDisplayMode(&displayMode);
    // Starts from unknown so that a failed search is visible later: CreateTexture replaces
    // FMT_UNKNOWN with the 32-bit format.
    alphaTextureFormat = opaqueTextureFormat = FMT_UNKNOWN;
    for (Format f : kAlphaCandidates)
        if (m_d3d->CheckDeviceFormat(static_cast<uint32_t>(sel.adapter), dev.type, displayMode.format, 0, RTYPE_TEXTURE, f) == D3D_OK) {
            alphaTextureFormat = f;
            break;
        }
    for (Format f : kOpaqueCandidates)
        if (m_d3d->CheckDeviceFormat(static_cast<uint32_t>(sel.adapter), dev.type, displayMode.format, 0, RTYPE_TEXTURE, f) == D3D_OK) {
            opaqueTextureFormat = f;
            break;
        }
    // Needs both a V8U8 texture format and the matching blend operation. The name test further
    // down can still turn it off.
    bumpCapable = m_d3d->CheckDeviceFormat(static_cast<uint32_t>(sel.adapter), dev.type, displayMode.format, 0, RTYPE_TEXTURE, FMT_V8U8) == D3D_OK &&
                          (dev.caps.textureOpCaps & TEXOPCAPS_BUMPENVMAP)
                      ? 1
                      : 0;
    const char* description = adapter.identifier.description;
    // Matches part of the adapter's description, and strstr is case-sensitive, so the spelling
    // must agree exactly.
    g400 = std::strstr(description, "G400") ? 1 : 0;
    if (std::strstr(description, "Voodoo3") || std::strstr(description, "Voodoo2"))
        bumpCapable = 0;
    MakeDrawBuffers();
    SetUpDevice();
    return D3D_OK;
}

// Puts a new or freshly reset device into the starting state. A reset discards transforms and
// render states, so PresentFrame runs this again. It needs a live m_device, and it replaces the
// matrix stacks, so matrices pushed earlier are gone.
bool GxRendererD3D8::SetUpDevice()
{
    for (auto& s : m_stacks)
        s = std::make_unique<MatrixStack>();
    m_matrixMode = 0;
    LoadStackTop(1);
    LoadStackTop(2);
    m_device->GetDeviceCaps(&m_caps);
    SetUpStageDefaults();
    // Every frame starts from this state: no culling, depth test and writes, opaque, solid fill,
    // dither and lighting on.
    SetCullNone(1);
    SetZWrite(1);
    SetZTest(1);
    SetBlendMode(0);
    SetTextureBatching(0);
    SetDither(1);
    SetFillMode(3);
    SetTextureClamp(0);
    SetLighting(1);
    ApplyState(true);
    CreateVertexShaders();
    // Set at the end, once state and shaders have been set up.
    deviceReady = 1;
    return true;
}

// Shows the frame and doubles as the recovery path. It asks for the device's condition first:
// usable means present, lost means wait, and ready for reset means reset and set up again.
HRESULT GxRendererD3D8::PresentFrame()
{
    if (!m_device)
        return E_FAIL;
    const HRESULT level = m_device->TestCooperativeLevel();
    if (level == D3D_OK) {
        const HRESULT r = m_device->Present();
        // Time advances whenever the device was usable, whatever Present returned, and stands
        // still while the device is lost.
        accumulatedTime += frameTime;
        return r == D3D_OK ? D3D_OK : r;
    }
    // A lost device cannot be reset yet, so this counts as success and the caller simply tries
    // again next frame.
    if (level == D3DERR_DEVICELOST)
        return D3D_OK;
    if (level == D3DERR_DEVICENOTRESET) {
        // Cleared before the reset and set again only by SetUpDevice, so a failed reset leaves the
        // renderer marked as not ready.
        deviceReady = 0;
        const HRESULT r = m_device->Reset(&presentParams);
        if (r == D3D_OK && SetUpDevice())
            return D3D_OK;
        // Reached only when recovery failed. The message is optional, as the callback may not be
        // set.
        if (postMessage)
            postMessage(kPowerBroadcastMessage, 0, 0);
        return r == D3D_OK ? E_FAIL : r;
    }
    return level;
}

// Leaves null entries behind. The matrix methods check for those and do nothing until
// RestoreDevice or SetUpDevice creates new stacks.
void GxRendererD3D8::ReleaseMatrixStacks()
{
    for (auto& s : m_stacks)
        s.reset();
}

void GxRendererD3D8::RestoreDevice()
{
    PresentFrame();
    // The four stacks are created and released together, so the first one answers for the rest.
    // They are already back if PresentFrame has just reset the device.
    if (!m_stacks[0]) {
        for (auto& s : m_stacks)
            s = std::make_unique<MatrixStack>();
        m_matrixMode = 0;
    }
}

// Direct3D adds a reference to the surface it hands out, so the caller must release it. Null means
// no device or a failed call.
Surface* GxRendererD3D8::GetBackBuffer()
{
    Surface* s = nullptr;
    if (!m_device || m_device->GetBackBuffer(0, &s) != D3D_OK)
        return nullptr;
    return s;
}

int32_t GxRendererD3D8::Resize(int32_t, int32_t) { return 1; }

void GxRendererD3D8::GetViewportSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = viewportX2 - viewportX1;
    if (height)
        *height = viewportY2 - viewportY1;
}

void GxRendererD3D8::BeginScene()
{
    // The counters cover one scene, so they restart here, with or without a device.
    primitiveCount = 0;
    renderStateChanges = stageChanges = textureChanges = 0;
    if (m_device)
        m_device->BeginScene();
}

void GxRendererD3D8::EndScene()
{
    if (m_device)
        m_device->EndScene();
}

// Bit 1 clears depth to 1.0, the far end, and bit 2 clears colour. With clearWithQuad set, colour
// is painted as a rectangle over the viewport instead of by the device. With flags 3 the device
// then clears depth alone, and the rectangle follows.
void GxRendererD3D8::Clear(uint8_t flags)
{
    if (!m_device)
        return;
    uint32_t deviceFlags = 0;
    if (flags & 1)
        deviceFlags |= CLEAR_ZBUFFER;
    if ((flags & 2) && !clearWithQuad)
        deviceFlags |= CLEAR_TARGET;
    if (deviceFlags || (clearWithQuad && (flags & 2))) {
        m_device->Clear(deviceFlags, clearColour, 1.0f, 0);
        if (clearWithQuad && (flags & 2)) {
            // DrawScreenRect uses whatever stage 0 holds, so an empty entry is pushed to get plain
            // colour and is popped afterwards.
            PushTexture(nullptr, 0);
            DrawScreenRect(static_cast<uint32_t>(viewportX1), static_cast<uint32_t>(viewportY1), static_cast<uint32_t>(viewportX2),
                           static_cast<uint32_t>(viewportY2), clearColour);
            PopTexture(0);
        }
    }
    // Sends the world and view matrices to the device again, even when nothing was cleared.
    LoadStackTop(0);
    LoadStackTop(1);
}

void GxRendererD3D8::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewportX1 = x;
    viewportY1 = y;
    // Stored as edges, not sizes: x 100 and width 640 give 740, and GetViewportSize subtracts to
    // get 640 back.
    viewportX2 = x + width;
    viewportY2 = y + height;
    // The device takes unsigned values, so negatives become 0 here, while the stored edges keep
    // the numbers as given.
    if (m_device)
        m_device->SetViewport({static_cast<uint32_t>(std::max(x, 0)), static_cast<uint32_t>(std::max(y, 0)),
                               static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)), 0.0f, 1.0f});
}

// Replaces the top of the projection stack, sends it to the device and derives the visibility
// planes from the same matrix. The plane distances are recorded even when no stack exists.
void GxRendererD3D8::SetPerspective(float fieldOfView, float aspect, float nearZ, float farZ)
{
    nearPlane = nearZ;
    farPlane = farZ;
    orthographic = 0;
    if (MatrixStack* s = m_stacks[2].get()) {
        const Matrix projection = MatrixPerspectiveFovLH(fieldOfView, aspect, nearZ, farZ);
        s->LoadMatrix(projection);
        LoadStackTop(2);
        ComputeVisibilityPlanes(projection);
    }
}

// Records the four edges, but passes only their differences to the matrix: left 0 and right 640
// become a width of 640.
void GxRendererD3D8::SetOrthographic(float left, float right, float top, float bottom, float nearZ, float farZ)
{
    orthoLeft = left;
    orthoRight = right;
    orthoTop = top;
    orthoBottom = bottom;
    nearPlane = nearZ;
    farPlane = farZ;
    orthographic = 1;
    if (MatrixStack* s = m_stacks[2].get()) {
        s->LoadMatrix(MatrixOrthoLH(right - left, top - bottom, nearZ, farZ));
        LoadStackTop(2);
    }
}

// The link between the stacks and the device: changing a stack has no effect on drawing until its
// top is sent here. Modes 0 to 3 are world, view, projection and texture, and a missing device or
// stack makes the call do nothing.
void GxRendererD3D8::LoadStackTop(int32_t mode)
{
    if (!m_device || mode < 0 || mode > 3 || !m_stacks[mode])
        return;
    const Matrix& top = m_stacks[mode]->Top();
    switch (mode) {
    case 0: m_device->SetTransform(TS_WORLD, top); break;
    case 1: m_device->SetTransform(TS_VIEW, top); break;
    case 2: m_device->SetTransform(TS_PROJECTION, top); break;
    default:
        // The single texture stack drives the first two texture stages, so both receive the same
        // matrix.
        m_device->SetTransform(TS_TEXTURE0, top);
        m_device->SetTransform(TS_TEXTURE0 + 1, top);
        break;
    }
}

// MatrixMode rejects values outside 0 to 3, which keeps this index in range. The result can still
// be null after ReleaseMatrixStacks.
MatrixStack* GxRendererD3D8::Current() { return m_stacks[m_matrixMode].get(); }
void GxRendererD3D8::AfterMatrixChange() { LoadStackTop(m_matrixMode); }

const MatrixStack* GxRendererD3D8::Stack(int32_t mode) const { return mode >= 0 && mode < 4 ? m_stacks[mode].get() : nullptr; }

void GxRendererD3D8::MatrixMode(int32_t mode)
{
    if (mode >= 0 && mode < 4)
        m_matrixMode = mode;
}

// Pushing duplicates the top, so the current matrix is unchanged and nothing is sent to the
// device.
void GxRendererD3D8::PushMatrix()
{
    if (MatrixStack* s = Current())
        s->Push();
}

void GxRendererD3D8::PushIdentity()
{
    if (MatrixStack* s = Current()) {
        s->Push();
        s->LoadIdentity();
        AfterMatrixChange();
    }
}

// Brings back an earlier matrix, so unlike PushMatrix it must update the device.
void GxRendererD3D8::PopMatrix()
{
    if (MatrixStack* s = Current()) {
        s->Pop();
        AfterMatrixChange();
    }
}

void GxRendererD3D8::Translate(float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->TranslateLocal(x, y, z);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::Scale(float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->ScaleLocal(x, y, z);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::Rotate(float angle, float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->RotateAxisLocal({x, y, z}, angle);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::RotateX(float angle) { Rotate(angle, 1, 0, 0); }
void GxRendererD3D8::RotateY(float angle) { Rotate(angle, 0, 1, 0); }
void GxRendererD3D8::RotateZ(float angle) { Rotate(angle, 0, 0, 1); }

// The Global methods use the stack's calls without Local, so the change is combined on the other
// side of the current matrix than in Translate, Scale and Rotate.
void GxRendererD3D8::TranslateGlobal(float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->Translate(x, y, z);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::ScaleGlobal(float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->Scale(x, y, z);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::RotateGlobal(float angle, float x, float y, float z)
{
    if (MatrixStack* s = Current()) {
        s->RotateAxis({x, y, z}, angle);
        AfterMatrixChange();
    }
}

void GxRendererD3D8::RotateXGlobal(float angle) { RotateGlobal(angle, 1, 0, 0); }
void GxRendererD3D8::RotateYGlobal(float angle) { RotateGlobal(angle, 0, 1, 0); }
void GxRendererD3D8::RotateZGlobal(float angle) { RotateGlobal(angle, 0, 0, 1); }

// Builds the view matrix through the ordinary matrix methods by switching to mode 1 for the
// duration, then restores the caller's mode. The position is negated because a view matrix moves
// the world opposite to the camera: a camera at x 10 shifts the scene by -10.
void GxRendererD3D8::SetCameraView(float x, float y, float z, float roll, float pitch, float yaw)
{
    const int32_t saved = m_matrixMode;
    m_matrixMode = 1;
    if (MatrixStack* s = Current()) {
        s->LoadIdentity();
        RotateZ(roll);
        RotateX(pitch);
        RotateY(-yaw);
        Translate(-x, -y, -z);
    }
    m_matrixMode = saved;
}

// Saves render state and texture stages, draws, and restores them in reverse order, so the
// caller's settings survive.
void GxRendererD3D8::DrawScreenRect(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint32_t colour)
{
    // An opaque quad over the screen through the screen mesh, with whatever texture stage 0 holds.
    PushRenderState();
    PushTextureStages();
    SetZWrite(0);
    SetZTest(0);
    SetBlendMode(0);
    const float l = static_cast<float>(x1), t = static_cast<float>(y1), r = static_cast<float>(x2), b = static_cast<float>(y2);
    const GxScreenVertex corners[4] = {{l, t, 1.0f, 1.0f, colour, 0, 0, 0},
                                       {r, t, 1.0f, 1.0f, colour, 0, 0, 0},
                                       {r, b, 1.0f, 1.0f, colour, 0, 0, 0},
                                       {l, b, 1.0f, 1.0f, colour, 0, 0, 0}};
    // Two triangles sharing the diagonal from the top left corner to the bottom right.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    DrawScreenMesh(corners, 4, indices, 6, 0);
    PopTextureStages();
    PopRenderState();
}

// Stores the pointer without taking a reference, so the caller must keep the texture alive while
// it is on the stack. The index moves before the write, so slot 0 is never written here and
// kTextureStackDepth - 1 pushes fit. Further ones are ignored.
void GxRendererD3D8::PushTexture(TextureRef* texture, int32_t stage)
{
    if (stage < 0 || stage > 3 || m_textureTops[stage] + 1 >= kTextureStackDepth)
        return;
    m_textureStacks[stage][++m_textureTops[stage]] = texture;
}

// Stops at slot 0, so extra pops have no effect.
void GxRendererD3D8::PopTexture(int32_t stage)
{
    if (stage < 0 || stage > 3 || m_textureTops[stage] == 0)
        return;
    --m_textureTops[stage];
}

TextureRef* GxRendererD3D8::TopTexture(int32_t stage) const
{
    return stage >= 0 && stage < 4 ? m_textureStacks[stage][m_textureTops[stage]] : nullptr;
}

// Locks the whole top mip level for direct access. When it returns false, nothing is locked and
// out is untouched. After true, UnlockTexture must follow.
bool GxRendererD3D8::LockTexture(GxTextureLock* out, TextureRef* texture)
{
    if (!out || !texture || !texture->handle)
        return false;
    SurfaceDesc d;
    LockedRect lr;
    if (texture->handle->GetLevelDesc(0, &d) != D3D_OK || texture->handle->LockRect(0, &lr, nullptr, 0) != D3D_OK)
        return false;
    out->pixels = lr.bits;
    out->width = static_cast<int32_t>(d.width);
    out->height = static_cast<int32_t>(d.height);
    // Bytes from one row to the next, which may exceed width times pixel size, so rows must be
    // stepped by this value.
    out->pitch = lr.pitch;
    // Callers need the real format, since CreateTexture may have chosen another one than the flags
    // asked for.
    out->format = d.format;
    return true;
}

void GxRendererD3D8::UnlockTexture(TextureRef* texture)
{
    if (texture && texture->handle)
        texture->handle->UnlockRect(0);
}

// Creates a square texture whose flags choose the format. The caller owns the returned reference
// and gives it back through DestroyTexture. Null means no device or a failed creation.
GxTextureHandle GxRendererD3D8::CreateTexture(const char*, uint32_t flags, int32_t sizeIndex)
{
    if (!m_device)
        return nullptr;
    // Sizes are powers of two: index 1 gives 1, index 9 gives 256 and index 12 gives 2048.
    // Anything else gives 0, which becomes 256 below.
    const uint32_t size = sizeIndex >= 1 && sizeIndex <= 12 ? (1u << (sizeIndex - 1)) : 0;
    const bool alpha = flags & 0x4;
    Format format = FMT_UNKNOWN;
    // The first matching bit wins, so 0x20 beats 0x40 when both are set. Flags 0x44 select
    // FMT_A8R8G8B8, and 0x40 alone selects FMT_R8G8B8.
    if (flags & 0x20)
        format = FMT_R3G3B2;
    else if (flags & 0x40)
        format = alpha ? FMT_A8R8G8B8 : FMT_R8G8B8;
    else if (flags & 0x80)
        format = FMT_R5G6B5;
    else if (flags & 0x100)
        format = alpha ? FMT_A1R5G5B5 : FMT_X1R5G5B5;
    else if (flags & 0x200)
        format = alpha ? FMT_A4R4G4B4 : FMT_X4R4G4B4;
    else if (flags & 0x10)
        format = FMT_P8;
    // Overrides the explicit choice above with the format found by CreateDevice: flags 0x45 end up
    // with alphaTextureFormat.
    if (flags & 0x1)
        format = alpha ? alphaTextureFormat : opaqueTextureFormat;
    // As the texture helper does: a zero size means 256, an unknown format the 32-bit one, and a
    // format the device cannot hold the nearest one it can.
    const uint32_t side = size ? size : 256;
    if (format == FMT_UNKNOWN)
        format = FMT_A8R8G8B8;
    // Palette textures are replaced too, so a request with 0x10 alone produces a 32-bit texture.
    if (BytesPerPixel(format) == 0 || format == FMT_P8)
        format = FMT_A8R8G8B8;
    Texture* t = nullptr;
    // A level count of 0 asks for the full mip chain, and 1 for the top level only. Managed
    // textures keep a system memory copy, so they survive a device reset without being reloaded.
    if (m_device->CreateTexture(side, side, (flags & 0x8) ? 0 : 1, 0, format, POOL_MANAGED, &t) != D3D_OK)
        return nullptr;
    return t;
}

// Gives up one reference and accepts null. The caller's handle is not cleared, so it must not be
// used afterwards; the destructor sets its own to null for that reason.
void GxRendererD3D8::DestroyTexture(GxTextureHandle texture)
{
    if (texture)
        texture->Release();
}
