// j3dview MODEL.j3d --dump OUT.bmp [--size W H] [--yaw DEG] [--pitch DEG] [--kind 0|4|5]: renders a
// model off-screen, framed by its radius, and writes the picture; prints the model's figures. A bad
// model prints the reader's error and ends with status 1. Kind 5 draws the model through the
// "SimpleVS2.vsh" shader, kind 4 adds the "CausticShader.vsh" layer of a generated caustic texture.
// --viewer DISTANCE frames and lights the model as the reference book's model viewer does, with
// the camera DISTANCE metres away, over the picture --underlay names; --within sets the share of
// pixels (percent) that may differ from the --compare picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/gl/D3D8.h"
#include "tools/RendererPicture.h"

namespace {

const char* const kUsage = "usage: j3dview MODEL.j3d --dump OUT.bmp [--size W H] [--yaw DEG] [--pitch DEG] [--kind 0|4|5] [--compare GOLDEN.bmp]\n"
                           "               [--viewer DISTANCE] [--underlay PICTURE.bmp] [--within PERCENT]\n";

// A picture file of exactly width x height, as 0x00RRGGBB pixels.
bool ReadPicture(const std::string& path, int32_t width, int32_t height, std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> bytes;
    DibInfo info;
    const GxServices services;
    if (!platform::ReadWholeFile(path, bytes) || !ParseDibBytes(services, bytes.data(), bytes.size(), path.c_str(), info) ||
        !DibToArgb(info, nullptr, pixels) || info.width != width || info.height != height ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return true;
}

// The picture under the scene, written into the back buffer that the scene is drawn over.
bool LayUnderlay(GxRendererD3D8& r, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    platform::gl::Surface* bb = r.GetBackBuffer();
    if (!bb)
        return false;
    const platform::gl::SurfaceDesc d = bb->GetDesc();
    platform::gl::LockedRect lr{};
    const bool fits = static_cast<int32_t>(d.width) == width && static_cast<int32_t>(d.height) == height;
    if (!fits || bb->LockRect(&lr, nullptr, 0) != platform::gl::D3D_OK) {
        bb->Release();
        return false;
    }
    const uint32_t bpp = platform::gl::BytesPerPixel(d.format);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            platform::gl::PackPixel(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * static_cast<size_t>(lr.pitch) + static_cast<size_t>(x) * bpp,
                                    d.format, 0xFF000000 | pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    bb->UnlockRect();
    bb->Release();
    return true;
}

// The reference book's model viewer: a key light from above and slightly behind, a bluish fill
// from below.
void SetViewerLights(GxRendererD3D8& r)
{
    GxLight key{};
    key.type = 3;
    for (int c = 0; c < 3; ++c)
        key.diffuse[c] = 0.6f, key.specular[c] = 0.2f, key.ambient[c] = 0.7f;
    key.diffuse[3] = key.specular[3] = key.ambient[3] = 1;
    key.direction[1] = -1, key.direction[2] = 0.2f;
    GxLight fill{};
    fill.type = 3;
    fill.diffuse[0] = fill.diffuse[1] = 0.32f, fill.diffuse[2] = 0.5f, fill.diffuse[3] = 1;
    fill.specular[0] = fill.specular[1] = 0.15f, fill.specular[2] = 0.25f, fill.specular[3] = 1;
    fill.ambient[3] = 1;
    fill.direction[1] = 1;
    r.SetLight(0, &key);
    r.SetLight(1, &fill);
    r.SetLighting(1);
}

// A tiling net of bright lines on clear ground, as sunlight focused by waves lays on the bottom.
TextureRef* MakeCausticTexture(GxRendererD3D8& r)
{
    TextureRef* t = r.GetEmptyTexture("caustic", 0x1 | 0x4, 7);
    GxTextureLock lock;
    if (!t || !t->handle || !r.LockTexture(&lock, t))
        return t;
    const auto format = static_cast<platform::gl::Format>(lock.format);
    const uint32_t bpp = platform::gl::BytesPerPixel(format);
    const double tau = 6.283185307179586;
    for (int32_t y = 0; y < lock.height; ++y)
        for (int32_t x = 0; x < lock.width; ++x) {
            const double u = static_cast<double>(x) / lock.width, v = static_cast<double>(y) / lock.height;
            const double a = 1 - std::fabs(std::sin(tau * (2 * u + 0.3 * std::sin(tau * 3 * v))));
            const double b = 1 - std::fabs(std::sin(tau * (2 * v + 0.3 * std::sin(tau * 3 * u))));
            const double line = std::min(1.0, 1.5 * (std::pow(a, 3) + std::pow(b, 3)));
            const uint32_t alpha = static_cast<uint32_t>(line * 255 + 0.5);
            platform::gl::PackPixel(static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch) + static_cast<size_t>(x) * bpp,
                                    format, (alpha << 24) | 0xD8ECFF);
        }
    r.UnlockTexture(t);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model, dump, golden, underlay;
    int width = 320, height = 240, kind = 0;
    float yaw = 30, pitch = 15, viewerDistance = 0, within = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dump" && i + 1 < argc)
            dump = argv[++i];
        else if (a == "--size" && i + 2 < argc)
            width = std::atoi(argv[++i]), height = std::atoi(argv[++i]);
        else if (a == "--yaw" && i + 1 < argc)
            yaw = std::strtof(argv[++i], nullptr);
        else if (a == "--pitch" && i + 1 < argc)
            pitch = std::strtof(argv[++i], nullptr);
        else if (a == "--compare" && i + 1 < argc)
            golden = argv[++i];
        else if (a == "--kind" && i + 1 < argc)
            kind = std::atoi(argv[++i]);
        else if (a == "--viewer" && i + 1 < argc)
            viewerDistance = std::strtof(argv[++i], nullptr);
        else if (a == "--underlay" && i + 1 < argc)
            underlay = argv[++i];
        else if (a == "--within" && i + 1 < argc)
            within = std::strtof(argv[++i], nullptr);
        else if (model.empty() && a[0] != '-')
            model = a;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (model.empty() || dump.empty() || width < 16 || height < 16 || width > 2048 || height > 2048 || (kind != 0 && kind != 4 && kind != 5) ||
        !std::isfinite(viewerDistance) || viewerDistance < 0 || !std::isfinite(within) || within < 0 || within > 100 ||
        (!underlay.empty() && viewerDistance == 0) || (viewerDistance > 0 && kind != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> image;
    if (!platform::ReadWholeFile(model, image)) {
        std::fprintf(stderr, "j3dview: cannot read %s\n", platform::PrintableName(model).c_str());
        return 1;
    }
    J3dData data;
    std::string error;
    if (!ParseJ3d(image.data(), image.size(), data, error)) {
        std::fprintf(stderr, "j3dview: %s: %s\n", platform::PrintableName(model).c_str(), error.c_str());
        return 1;
    }

    std::vector<uint32_t> under;
    if (!underlay.empty() && !ReadPicture(underlay, width, height, under)) {
        std::fprintf(stderr, "j3dview: %s is no picture of %d x %d\n", platform::PrintableName(underlay).c_str(), width, height);
        return 1;
    }

    GxRendererD3D8 r;
    // Textures and the vertex shaders lie beside the model; the device set-up reads the shaders.
    const std::string folder = platform::FolderPart(model);
    r.textureFolder.assign(folder.empty() ? std::string_view(".") : std::string_view(folder));
    r.BuildModeList(true);
    r.SetViewport(0, 0, width, height);
    if (r.CreateDevice(nullptr, nullptr) != platform::gl::D3D_OK) {
        std::fprintf(stderr, "j3dview: no display device\n");
        return 1;
    }
    J3dModel m(model.c_str(), &r);
    if (!m.loaded) {
        std::fprintf(stderr, "j3dview: %s\n", m.error.c_str());
        return 1;
    }
    std::printf("%s vertices=%zu triangles=%zu textures=%zu nodes=%zu radius=%.2f\n", platform::PrintableName(platform::FileNamePart(model)).c_str(),
                data.vertices.size(), data.indices.size() / 3, data.textureNames.size(), data.nodes.size(), m.radius);

    if (viewerDistance > 0) {
        // The viewer's camera stays on the -z axis looking at the origin; the model turns about x
        // by the pitch, then about y by the yaw, around its own origin.
        r.SetViewport(0, 0, width, height);
        r.SetPerspective(1.0471976f, static_cast<float>(width) / static_cast<float>(height), 1.0f, 5000.0f);
        r.SetCameraView(0, 0, -viewerDistance, 0, 0, 0);
        if (!under.empty() && !LayUnderlay(r, under, width, height)) {
            std::fprintf(stderr, "j3dview: the underlay does not fit the back buffer\n");
            return 1;
        }
        r.clearColour = 0xFF283848;
        r.BeginScene();
        r.Clear(under.empty() ? 3 : 1);
        r.MatrixMode(0);
        SetViewerLights(r);
        r.PushIdentity();
        r.RotateX(pitch * 0.017453292f);
        r.RotateY(yaw * 0.017453292f);
        m.Draw(false, true, true, false, nullptr);
        r.PopMatrix();
        r.EndScene();
    } else {
        const float distance = m.radius * 2.4f + 1.0f;
        r.SetViewport(0, 0, width, height);
        r.SetPerspective(0.7853982f, static_cast<float>(width) / static_cast<float>(height), distance * 0.05f, distance * 3.0f);
        // The model stays level in the world (the light and the caustics fall from above) and the
        // camera circles it at the framing distance: yaw turns it to the model's starboard side, a
        // positive pitch raises it to look down.
        const float yawRadians = -yaw * 0.017453292f, pitchRadians = pitch * 0.017453292f;
        const float forward[3] = {std::cos(pitchRadians) * std::sin(yawRadians), -std::sin(pitchRadians), std::cos(pitchRadians) * std::cos(yawRadians)};
        r.SetCameraView(-distance * forward[0], -distance * forward[1], -distance * forward[2], 0, -pitchRadians, yawRadians);
        r.clearColour = 0xFF283848;
        r.BeginScene();
        r.Clear(3);
        r.SetZTestLessEqual(1);
        r.SetZWrite(1);
        r.SetCullNone(1);
        // Light 0 from above the camera's side of the model: it falls on the top, the side turned
        // towards the viewer and, more thinly, on the end nearest the viewer.
        GxLight light{};
        light.type = 3;
        for (int c = 0; c < 3; ++c)
            light.diffuse[c] = 0.9f, light.ambient[c] = 0.35f;
        light.direction[0] = -0.4f, light.direction[1] = -0.8f, light.direction[2] = 0.45f;
        r.SetLight(0, &light);
        r.SetLighting(1);
        r.MatrixMode(0);
        r.PushIdentity();
        // The middle of its bounds at the origin, so a model built up from its base (a mast) stays
        // in the picture.
        r.Translate(-(m.boundsMin[0] + m.boundsMax[0]) / 2, -(m.boundsMin[1] + m.boundsMax[1]) / 2, -(m.boundsMin[2] + m.boundsMax[2]) / 2);
        if (kind == 0) {
            m.Draw(false, true, false, false, nullptr);
        } else {
            // The layer pass draws kind 5 and then the kind-4 layer; without kind 4's shader the
            // layer draws nothing.
            if (kind == 5)
                r.ReleaseVertexShader(4);
            TextureRef* caustic = MakeCausticTexture(r);
            m.Draw(false, false, true, true, caustic);
            r.ReleaseTexture(caustic);
        }
        r.PopMatrix();
        r.EndScene();
    }

    std::vector<uint32_t> pixels;
    int32_t width0 = 0, height0 = 0;
    if (!ReadBackBuffer(r, pixels, width0, height0)) {
        std::fprintf(stderr, "j3dview: no back buffer\n");
        return 1;
    }
    std::vector<uint8_t> bmp;
    if (!EncodeFrameBmp24(pixels, width0, height0, bmp) ||
        !platform::WriteWholeFileAtomic(dump, bmp.data(), bmp.size())) {
        std::fprintf(stderr, "j3dview: cannot write %s\n", platform::PrintableName(dump).c_str());
        return 1;
    }
    if (!golden.empty()) {
        size_t off = 0;
        if (!ComparePicture(pixels, width0, height0, golden, off)) {
            std::fprintf(stderr, "j3dview: %s is no picture of %d x %d\n", platform::PrintableName(golden).c_str(), width0, height0);
            return 1;
        }
        std::printf("differing pixels: %zu of %zu\n", off, pixels.size());
        if (static_cast<double>(off) * 100 > static_cast<double>(pixels.size()) * within)
            return 1;
    }
    return 0;
}
