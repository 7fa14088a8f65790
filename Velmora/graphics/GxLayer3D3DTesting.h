// Test support: the 2D layer over memory images, with a memory screen, images served by name
// and a record of the drawing calls the toolkit makes.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"

class TestLayer : public GxLayer3D3D {
public:
    struct Line {
        uint32_t colour;
        GxPoint a, b;
    };
    struct Copy {
        GxImage3* source;
        int32_t sx, sy, w, h, dx, dy;
    };

    explicit TestLayer(int32_t screenWidth = 800, int32_t screenHeight = 600) : GxLayer3D3D(true)
    {
        screen = GxLayer3D3D::CreateImage(screenWidth, screenHeight, 16, kGxImageMemory, nullptr);
    }
    ~TestLayer() override { GxLayer3D3D::FreeImage(screen); }

    // A bitmap name the layer serves: the maker builds a fresh image for each load.
    void Serve(const std::string& name, std::function<GxImage3*(TestLayer&)> maker) { served[name] = std::move(maker); }

    GxImage3* LoadImage(const char* fileName, int32_t kind, GxImage3* reuse) override
    {
        loads.push_back(fileName ? fileName : "");
        if (fileName) {
            auto it = served.find(fileName);
            if (it != served.end())
                return it->second(*this);
        }
        return GxLayer3D3D::LoadImage(fileName, kind, reuse);
    }
    void MakeClipImage(GxImage3* source, GxImage3* view, int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        GxLayer3D3D::MakeClipImage(source ? source : screen, view, x, y, w, h);
    }
    uint32_t SetColor(uint32_t c) override
    {
        colour = c;
        return GxLayer3D3D::SetColor(c);
    }
    void DrawPolyline(GxImage3* image, const GxPoint* points, int32_t count) override
    {
        if (count == 2)
            lines.push_back(Line{colour, points[0], points[1]});
        GxLayer3D3D::DrawPolyline(image, points, count);
    }
    void DrawLine(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        lines.push_back(Line{colour, {x1, y1}, {x2, y2}});
        GxLayer3D3D::DrawLine(image, x1, y1, x2, y2);
    }
    bool DrawImage(GxImage3* source, int32_t sx, int32_t sy, int32_t w, int32_t h, GxImage3* destination, int32_t dx, int32_t dy,
                   bool transparent, float scale) override
    {
        copies.push_back(Copy{source, sx, sy, w, h, dx, dy});
        return GxLayer3D3D::DrawImage(source, sx, sy, w, h, destination, dx, dy, transparent, scale);
    }
    void SetCursor(const char* bitmapName, bool) override
    {
        cursor = bitmapName ? bitmapName : "";
        // With archives given, the cursor is read from the archive "cursor" as the layer reads it.
        if (GxArchiveReader* archives = m_given.archive) {
            std::vector<uint8_t> bytes;
            archives->PushArchive();
            cursorRead = bitmapName && archives->SelectArchive("cursor") && archives->ReadArchiveMember(bitmapName, bytes);
            archives->PopArchive();
        }
    }
    // The archives and graphics folder the layer's services name (none: the layer's own).
    void UseArchives(GxArchiveReader* archives, const std::string& graphicsFolder)
    {
        m_given = GxServices(archives);
        m_given.graphicsFolder = graphicsFolder;
    }
    const GxServices& Services() override { return m_given.archive ? m_given : GxLayer3D3D::Services(); }
    std::string GetCursorName() override { return cursor; }
    void ReleaseSurfaces() override { ++releases; }
    void RestoreSurfaces() override { ++restores; }

    // A memory image filled with one 16-bit value.
    GxImage3* Filled(int32_t w, int32_t h, int32_t bits, uint16_t value)
    {
        GxImage3* image = GxLayer3D3D::CreateImage(w, h, bits, kGxImageMemory, nullptr);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* row = image->pixels + static_cast<size_t>(y) * image->pitch;
                if (bits == 16)
                    reinterpret_cast<uint16_t*>(row)[x] = value;
                else
                    row[x] = static_cast<uint8_t>(value);
            }
        return image;
    }
    static uint16_t Pixel16(const GxImage3* image, int32_t x, int32_t y)
    {
        return reinterpret_cast<const uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch)[x];
    }

    GxImage3* screen = nullptr;
    std::map<std::string, std::function<GxImage3*(TestLayer&)>> served;
    std::vector<std::string> loads;
    std::vector<Line> lines;
    std::vector<Copy> copies;
    uint32_t colour = 0;
    std::string cursor;
    bool cursorRead = false; // the last cursor was found in the archives given
    int32_t releases = 0, restores = 0;

private:
    GxServices m_given{nullptr};
};
