// The one-line label: a text in a bitmap font, sized to the text and placed by an anchor point
// (left, right or centre aligned), or centred on a fixed-size bitmap plate.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

class StaticText : public BaseWidget {
public:
    enum : int32_t { kAlignRight = 2, kAlignCentre = 6 };
    enum : int32_t { kSeeThrough = 0, kTiledBitmap = 1, kSolidColour = 2 };

    // x, y relative to the parent; a bitmap selects the plate mode and becomes the window's
    // background bitmap. A plate missing from the current archive is fatal.
    StaticText(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* text, Font* font, const char* bitmap, uint32_t backColour,
               int32_t shadow, int32_t alignment);

    int32_t GetTypeCode() override { return kWidgetStaticText; }
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // The anchor, not the left edge.
    int32_t GetX() override { return anchorX; }
    int32_t GetY() override { return anchorY; }
    int32_t GetHeight() override { return h; }
    void SetFont(Font* newFont) override;
    void DrawBody(GxImage3* surface) override;
    // A null or empty text keeps the old one.
    virtual void SetText(const char* newText);

    const char* GetText() const { return text.c_str(); }
    // Empties the label (SetText keeps the old text for an empty one).
    void ClearText();
    int32_t GetWidth();
    // Window position and anchor to absolute x, y, without a new layout.
    void SetAnchor(int32_t ax, int32_t ay);
    // To x, y relative to the parent; the anchor stays.
    void MoveTo(int32_t px, int32_t py);

    uint32_t textColour = 0;
    int32_t shadow = 0;
    int32_t backgroundMode = kSeeThrough;
    uint32_t backColour = 0;
    int32_t alignment = 0;
    int32_t anchorX = 0, anchorY = 0;
    int32_t offsetX = 0, offsetY = 0;

private:
    void Layout();

    std::string text;
};
