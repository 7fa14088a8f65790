// The scroll bar, vertical or horizontal: a track between two auto-repeating arrow buttons, with
// an optional thumb that is dragged or sized to the visible part. Every position change goes to
// the parent's handleScroll with the scroller's scroll id. Bitmaps come from the archive "shared".
// Scroll groups keep several windows scrolling together.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/SimpleButton.h"

class Scroller;

class ScrollArrow : public SimpleButton {
public:
    ScrollArrow(Scroller* owner, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, int32_t direction);
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;

    Scroller* owner;
    int32_t direction; // 0 up or left, 1 down or right
};

class ScrollThumb : public BaseWidget {
public:
    ScrollThumb(Scroller* owner, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap);
    ~ScrollThumb() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void DrawBody(GxImage3* surface) override;
    // While dragging the thumb is not hit: it moves with the pointer, so its own coordinates would
    // not change from move to move, and the bar takes the moves instead.
    BaseWindow* FindWin(int32_t x, int32_t y) override;

    Scroller* owner;
    std::string bitmap;
    GxImage3* image = nullptr;
    int32_t drawBitmap = 0;
    int32_t bevelWidth = 2;
    int32_t dragging = 0;
    int32_t grabX = 0, grabY = 0;
};

class Scroller : public BaseWidget {
public:
    enum : int32_t { kPageForward = 1, kPageBack = 2, kNoTrackPress = 3 };

    // Arrow names "simpleu.bmp"/"hsimpleu.bmp" and "simpled.bmp"/"hsimpled.bmp" and sizes of 1
    // stand for the current defaults of the direction; a null thumb or track takes the default.
    Scroller(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t horizontal, int32_t id, int32_t hasThumb,
             const char* track, const char* upName, const char* downName, const char* thumbName, int32_t arrowW, int32_t arrowH);
    ~Scroller() override;

    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void InvalidateThisWin() override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // The arrow's size across the bar.
    int32_t GetHeight() override;
    void Enable(int32_t flag) override;
    void DrawBody(GxImage3* surface) override;

    void SetRange(int32_t line, int32_t page, int32_t minimum, int32_t maximum, int32_t visible);
    void SetRange(int32_t line, int32_t page, int32_t minimum, int32_t maximum) { SetRange(line, page, minimum, maximum, page); }
    // Clamps, lays the thumb out and reports; whether the given position was inside the range.
    bool SetPosition(int32_t newPosition);
    int32_t GetPosition() const { return position; }
    void LineUp() { SetPosition(position - lineStep); }
    void LineDown() { SetPosition(position + lineStep); }
    void PageUp() { SetPosition(position - pageStep); }
    void PageDown() { SetPosition(position + pageStep); }
    void Resize(int32_t x, int32_t y, int32_t w, int32_t h);
    void SetNotifyWhileDragging(int32_t flag) { notifyWhileDragging = flag; }
    void SetProportionalThumb(int32_t flag);
    // Thumb dragging, in screen coordinates (the thumb, the arrows and the bar all pass moves on).
    void DragTo(int32_t sx, int32_t sy);
    void EndDrag();
    bool Dragging() const { return thumb && thumb->dragging; }
    int32_t TrackLength() const;
    ScrollArrow* ArrowA() const { return arrowA; }
    ScrollArrow* ArrowB() const { return arrowB; }
    ScrollThumb* Thumb() const { return thumb; }

    int32_t horizontal = 0;
    int32_t position = 0;
    int32_t minimum = 0, maximum = 100;
    int32_t lineStep = 1, pageStep = 10, visibleAmount = 10;
    int32_t scrollId = 0;
    int32_t arrowW = 1, arrowH = 1;
    std::string trackName;
    int32_t hasThumb = 0;
    int32_t thumbX = 0, thumbY = 0, thumbW = 0, thumbH = 0;
    int32_t proportional = 0;
    int32_t trackPress = kNoTrackPress;
    int32_t notifyWhileDragging = 0;
    GxImage3* trackImage = nullptr;

private:
    void PlaceParts();
    void LayoutThumb();
    int32_t Along(int32_t px, int32_t py) const { return horizontal ? px : py; }
    int32_t Size() const { return horizontal ? w : h; }
    int32_t ArrowSize() const { return horizontal ? arrowW : arrowH; }
    int32_t ThumbLength() const { return horizontal ? thumbW : thumbH; }

    ScrollArrow* arrowA = nullptr;
    ScrollArrow* arrowB = nullptr;
    ScrollThumb* thumb = nullptr;
};

// Windows that scroll together: a position from one goes to every other.
class ScrollGroup {
public:
    void Add(BaseWindow* window);
    void Remove(BaseWindow* window);
    void Broadcast(BaseWindow* sender, int32_t position);
    size_t Count() const { return members.size(); }

private:
    std::vector<BaseWindow*> members;
};
