// The 2D layer's draw state (pen, colours, fill, frame placement, current point, saved states)
// and the software raster that draws with it straight into locked pixels. The layer's draw
// slots forward here with a PixelView of the image; a view without pixels draws nothing, and
// nothing is ever written outside the view.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "dibutils/PixelView.h"

struct GxDrawValues {
    int32_t penWidth = 1;          // below 2: one-pixel lines
    int32_t penShape = 1;          // 1 round (discs at ends and joints), else flat ends
    bool frameInside = false;      // thick rectangle borders inside the rectangle
    uint32_t foreColor = 0xFFFFFF; // 0x00BBGGRR
    uint16_t forePacked = 0xFFFF;
    uint8_t foreIndex = 0;
    uint32_t backColor = 0xFFFFFF;
    uint16_t backPacked = 0xFFFF;
    uint8_t backIndex = 0;
    int32_t fillMode = 2;          // 0 none, 1 half-transparent, 2 opaque
    int32_t currentX = 0;
    int32_t currentY = 0;
};

enum : int32_t { kFillNone = 0, kFillHalf = 1, kFillOpaque = 2 };
constexpr int32_t kMaxPenWidth = 256;
constexpr int32_t kDrawStateStackDepth = 20;

class GxDrawState {
public:
    GxDrawState();
    ~GxDrawState();
    GxDrawState(const GxDrawState&) = delete;
    GxDrawState& operator=(const GxDrawState&) = delete;

    // The display's pixel mode decides how colours pack (565 in mode 1, else 555) and what
    // SetColor sets (the index in mode 2).
    void SetPixelMode(int32_t mode) { m_pixelMode = mode; }
    int32_t PixelMode() const { return m_pixelMode; }

    // A push beyond the stack's depth and a pop of an empty stack change nothing.
    void PushDrawState();
    void PopDrawState();
    int32_t StackDepth() const { return m_depth; }
    const GxDrawValues& Values() const { return m_v; }

    uint32_t SetColor(uint32_t color);
    uint32_t SetBackColor(uint32_t color);
    int32_t SetPenWidth(int32_t width);
    int32_t GetPenWidth() const { return m_v.penWidth; }
    int32_t SetPenShape(int32_t shape);
    int32_t GetPenShape() const { return m_v.penShape; }
    bool SetFrameInside(bool inside);
    bool GetFrameInside() const { return m_v.frameInside; }
    uint32_t GetForegroundColor() const { return m_v.foreColor; }
    uint8_t GetForegroundIndex() const { return m_v.foreIndex; }
    uint32_t GetBackgroundColor() const { return m_v.backColor; }
    uint8_t GetBackgroundIndex() const { return m_v.backIndex; }
    int32_t SetFillMode(int32_t mode);
    int32_t GetFillMode() const { return m_v.fillMode; }
    uint32_t SetForegroundColor(uint32_t color);
    uint8_t SetForegroundIndex(uint8_t index);
    uint32_t SetBackgroundColor(uint32_t color);
    uint8_t SetBackgroundIndex(uint8_t index);

    void MoveTo(int32_t x, int32_t y);

    // Drawing: 16-bit views get the full raster; DrawLine also draws index bytes on 8-bit and
    // 32-bit views (one byte per pixel of the row); other primitives skip other depths.
    void DrawPoint(const PixelView& image, int32_t x, int32_t y);
    void DrawLine(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void LineTo(const PixelView& image, int32_t x, int32_t y);
    void DrawHLine(const PixelView& image, int32_t x1, int32_t x2, int32_t y);
    void DrawVLine(const PixelView& image, int32_t x, int32_t y1, int32_t y2);
    void DrawPolyline(const PixelView& image, const RasterPoint* points, int32_t count);
    void DrawCircle(const PixelView& image, int32_t cx, int32_t cy, int32_t radius);
    void DrawRectangle(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void FillRectangle(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Half-widths of the round pen of a width (1..256; others clamp), one per mask row, made on
    // first use and kept until the state is destroyed. Null only when memory runs out.
    const int32_t* PenMask(int32_t width);

private:
    void DrawDisc(const PixelView& image, int32_t x, int32_t y, int32_t width);
    void DrawThickPolyline(const PixelView& image, const RasterPoint* points, int32_t count);

    GxDrawValues m_v;
    std::array<GxDrawValues, kDrawStateStackDepth> m_stack;
    int32_t m_depth = 0;
    int32_t m_pixelMode = kPixelMode565;
    std::array<std::unique_ptr<int32_t[]>, kMaxPenWidth> m_penMasks;
};
