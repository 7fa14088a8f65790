// A picture that keeps an anchor point (its top-left corner, its top centre or its centre) when
// its bitmap is replaced, resizing itself to each new picture.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

class AnchoredBitmap : public BaseWidget {
public:
    enum : int32_t { kTopLeft = 0, kTopCentre = 2, kCentre = 6 };

    // The anchor is the constructor's point, relative to the parent.
    AnchoredBitmap(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t anchorMode, int32_t scale);

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void DrawBody(GxImage3* surface) override;

    // The widget's own bitmap, loaded from the archive when one is set.
    void SetBitmap(const char* name);
    // An image the caller owns and keeps alive (never freed here); null shows nothing.
    void SetImage(GxImage3* image);
    void SetArchive(const char* archive) { archiveName = archive ? archive : ""; }
    void Reanchor();
    GxImage3* Shown() const { return foreignImage ? foreign : background; }

    int32_t anchorMode = kTopLeft;
    int32_t anchorX = 0, anchorY = 0;
    std::string archiveName;
    int32_t foreignImage = 0;
    GxImage3* foreign = nullptr;
};
