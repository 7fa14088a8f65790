// j3dview MODEL.j3d --dump OUT.bmp [--size W H] [--yaw DEG] [--pitch DEG] [--kind 0|4|5]: renders a
// model off-screen, framed by its radius, and writes the picture; prints the model's figures. A bad
// model prints the reader's error and ends with status 1. Kind 5 draws the model through the
// "SimpleVS2.vsh" shader, kind 4 adds the "CausticShader.vsh" layer of a generated caustic texture.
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

const char* const kUsage = "usage: j3dview MODEL.j3d --dump OUT.bmp [--size W H] [--yaw DEG] [--pitch DEG] [--kind 0|4|5] [--compare GOLDEN.bmp]\n";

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
    std::string model, dump, golden;
    int width = 320, height = 240, kind = 0;
    float yaw = 30, pitch = 15;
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
        else if (model.empty() && a[0] != '-')
            model = a;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (model.empty() || dump.empty() || width < 16 || height < 16 || width > 2048 || height > 2048 || (kind != 0 && kind != 4 && kind != 5)) {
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
        if (!PicturesMatch(off, pixels.size()))
            return 1;
    }
    return 0;
}
