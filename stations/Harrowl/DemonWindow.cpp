// The DEMON picture and its frequency scale.
#include "stations/Harrowl/DemonWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "stations/Harrowl/DemonSonar.h"
#include "stations/frame/StationFrame.h"

// Keeps a falling picture of palette indices, newest row on top, and draws it with a frequency
// scale and a cursor mark. The timer marks the window dirty; the next DrawWindow runs Update,
// which moves the rows down and fills the new ones through DrawRow, and then turns indices into
// 16-bit pixels. Dragging the mouse moves the cursor and gives the model its frequency, and holds
// the picture still until the next timer call. The cells are allocated here once, so the window
// must keep the size it was built with.
DemonWindow::DemonWindow(DLLBaseWindow* parent, const char* name, uint32_t c, int32_t x, int32_t y, int32_t w, int32_t h,
                         GxLayer3Base* layer)
    : DisplayWindow(parent, name, x, y, w, h, layer, kTimerId, 200)
{
    SetColour(c);
    m_cells.assign(static_cast<size_t>(std::max(0, PictureWidth()) * std::max(0, PictureHeight())), 0);
}

void DemonWindow::SetColour(uint32_t c)
{
    colour = c;
    FadeRamp(c, background, palette);
    // Forces a new packing even when the colour is the same number as before.
    m_packedReady = false;
}

void DemonWindow::Clear()
{
    std::fill(m_cells.begin(), m_cells.end(), 0);
    // Marks that no ring position is known. An index left over from another ring would make Update
    // count rows that never came.
    lastRow = -1;
}

double DemonWindow::FrequencyAt(int32_t px) const
{
    const int32_t w = PictureWidth();
    return model && w > 0 ? static_cast<double>(model->ScaleTop()) * (px - kLeft) / w : 0.0;
}

void DemonWindow::ApplyScale(std::vector<_Action>& out)
{
    // Passes whole hertz, cut down, whereas a mouse move passes the fraction too.
    if (model)
        model->SetCursorFrequency(static_cast<int32_t>(FrequencyAt(cursorX)), out);
}

uint8_t DemonWindow::Cell(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= PictureWidth() || row >= PictureHeight())
        return 0;
    return m_cells[static_cast<size_t>(row * PictureWidth() + column)];
}

std::vector<DemonWindow::Tick> DemonWindow::ScaleTicks() const
{
    std::vector<Tick> ticks;
    const int32_t top = model ? model->ScaleTop() : 20, w = PictureWidth();
    for (int32_t i = 0; i <= 4; ++i) {
        const int32_t value = i * top / 4;
        // The place is worked out from the cut label, so tick and label agree: on the 50 Hz scale
        // the second tick reads 12, not 12.5, and stands at 12.
        ticks.push_back({top > 0 ? static_cast<int32_t>(static_cast<double>(value) * w / top + kLeft) : kLeft, value});
    }
    return ticks;
}

void DemonWindow::DrawRow(int32_t row, const SensorTracker& t, int32_t value, int32_t index, bool lines)
{
    const int32_t w = PictureWidth();
    uint8_t* cells = m_cells.data() + static_cast<size_t>(row) * w;
    const int32_t noise = t.TrackLevel;
    const int32_t m = static_cast<int32_t>(2.5 * noise + 1);
    for (int32_t j = 0; j < w; ++j) {
        const int32_t r1 = random.Next();
        const int32_t d = random.Next() % m - 4 * noise;
        // A cell is lit about once in f draws, and f falls as the noise rises. Without noise d is
        // 0 and f is 52. At noise 40 a remainder of 60 gives d = -100 and f = 2, while a remainder
        // of 0 gives f = 32.
        const int32_t f = static_cast<int32_t>(std::ceil((std::abs(d + 100) + 3) * 0.5));
        // A lit cell gets at least 1, since 0 stands for an empty one.
        cells[j] = r1 % f == 0 ? static_cast<uint8_t>(std::max(index, 1)) : 0;
    }
    const int32_t strength = t.TrackStrength, harmonics = t.ClassB, top = model ? model->ScaleTop() : 0;
    if (!lines || strength == 0 || value == 0 || top <= 0)
        return;
    const double blade = static_cast<double>(t.ClassA) * value / 15.0;
    // Strength 60 gives a half width of 5. It is at least 1 for a positive strength, so the
    // division below holds.
    const int32_t half = static_cast<int32_t>(strength / 15.0 + 1);
    for (int32_t k = 1; k <= harmonics; ++k) {
        // Each higher harmonic is 5 weaker: 60, 55, 50. Once this reaches 0 the height test skips
        // the whole tent.
        const int32_t s = strength - 5 * k + 5;
        // The harmonic's column on the same scale as the ticks and the cursor, the tent centred on it.
        const int32_t column = static_cast<int32_t>(k * blade * w / top) + random.Next() % 2;
        for (int32_t n = half; n >= 0; --n) {
            const int32_t h = s - n * s / half;
            if (h <= 0)
                continue;
            // The palette has 101 entries, so 100 is the last index allowed.
            const uint8_t level = static_cast<uint8_t>(std::min(h + index, 100));
            if (column + n >= 0 && column + n < w)
                cells[column + n] = level;
            if (column - n >= 0 && column - n < w)
                cells[column - n] = level;
        }
    }
}

void DemonWindow::Update()
{
    const SensorTracker* p = model ? model->SelectedTracker() : nullptr;
    const TrackerTableReply* v = model ? model->CurrentView() : nullptr;
    const int32_t w = PictureWidth(), h = PictureHeight();
    if (!p || !v || !v->gameTime || w <= 0 || h <= 0) {
        Clear();
        return;
    }
    // While game time stands still the picture does too, speckle included.
    if (*v->gameTime == lastDataTime)
        return;
    const int32_t ring = p->SpeedRingSize, newest = p->SpeedNewest, oldest = p->SpeedOldest;
    // The indices are checked against the ring size before they are used to read from it.
    const bool ringOk = ring > 0 && p->SpeedRing && newest < ring && oldest < ring;
    const double level = v->ambientNoise ? *v->ambientNoise : 0.0;
    const int32_t index = std::clamp(static_cast<int32_t>(std::isfinite(level) ? level : 0.0), 0, 100);
    int32_t n = 0;
    bool lines = false;
    // While the cursor moves, n stays 0 and neither lastRow nor lastDataTime changes, so the rows
    // that arrive are picked up on a later pass.
    if (!cursorMoved && ringOk) {
        lines = true;
        lastDataTime = *v->gameTime;
        if (lastRow == -1)
            lastRow = newest;
        // Counts across the ring's end: in a ring of 268, going from 266 to 1 is 268 - 266 + 1 = 3
        // rows.
        n = lastRow > newest ? ring - lastRow + newest : std::abs(newest - lastRow);
        lastRow = newest;
        if (n == 0) {
            // The speckle keeps moving between data rows.
            n = 3;
            lines = false;
        }
    }
    // More new rows than the picture holds would make the size of the move below negative.
    n = std::min(n, h);
    if (n <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(w);
    // The two areas overlap, which memcpy does not allow.
    std::memmove(m_cells.data() + n * rowBytes, m_cells.data(), static_cast<size_t>(h - n) * rowBytes);
    int32_t rowIndex = newest;
    for (int32_t y = 0; y < n; ++y) {
        std::memset(m_cells.data() + y * rowBytes, 0, rowBytes);
        if (lines && rowIndex == oldest)
            break;
        DrawRow(y, *p, p->SpeedRing[rowIndex], index, lines);
        // Steps back in time as y goes down the picture, from slot 0 round to the last slot.
        if (lines)
            rowIndex = rowIndex == 0 ? ring - 1 : rowIndex - 1;
    }
}

void DemonWindow::PackPalette()
{
    if (m_packedReady && m_packedFor == colour)
        return;
    // If packing fails the ready flag stays false, and the next draw tries again.
    if (!PackColours(layer, palette, 101, m_packed))
        return;
    m_packedFor = colour;
    m_packedReady = true;
}

void DemonWindow::DrawWindow(GxImage3* target)
{
    if (dirty) {
        Update();
        dirty = false;
    }
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image)
        return;
    PackPalette();
    const int32_t w = width, h = height, pw = PictureWidth(), ph = PictureHeight();
    if (image->pixels && image->bitsPerPixel == 16 && pw > 0 && ph > 0) {
        for (int32_t y = 0; y < h && y < image->height; ++y) {
            // The pitch counts bytes, so it is added before the cast to 16-bit pixels.
            auto* line = reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch);
            const int32_t shown = std::min(w, image->width);
            if (y < kTop || y >= kTop + ph) {
                // Outside the picture the pixels get entry 0, the same colour as an empty cell.
                std::fill(line, line + shown, m_packed[0]);
                continue;
            }
            std::fill(line, line + std::min(kLeft, shown), m_packed[0]);
            const uint8_t* cells = m_cells.data() + static_cast<size_t>(y - kTop) * pw;
            for (int32_t x = 0; x < pw && kLeft + x < shown; ++x)
                line[kLeft + x] = m_packed[cells[x]];
            if (kLeft + pw < shown)
                std::fill(line + kLeft + pw, line + shown, m_packed[0]);
        }
    }
    layer->PushDrawState();
    layer->SetForegroundColor(colour);
    layer->SetPenWidth(1);
    layer->DrawLine(image, kLeft, h - kTop, w - kLeft, h - kTop);
    TextColour(colour);
    for (const Tick& t : ScaleTicks()) {
        layer->DrawLine(image, t.x, h - kTop + 4, t.x, h - kTop);
        char text[16];
        std::snprintf(text, sizeof text, "%d", t.value);
        DrawText(image, t.x - TextWidth(text) / 2, h - kTop + 6, text);
    }
    layer->DrawLine(image, cursorX, 12, cursorX, 21);
    layer->PopDrawState();
}

int32_t DemonWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    int32_t added = 0;
    // The flag flips at each call, so the read-outs go out on every second one.
    const bool tick = readoutTick;
    readoutTick = !readoutTick;
    if (tick && model) {
        // The contact read-outs follow the trackers.
        std::vector<_Action> out;
        model->ContactReadouts(out);
        added = AppendActions(out, actions, count);
    }
    dirty = true;
    // Lets Update scroll again after a drag.
    cursorMoved = false;
    InvalidateThisWin();
    return added;
}

int32_t DemonWindow::WMLButtonDown(GxPoint, _Action**, int32_t*)
{
    pressed = true;
    return 0;
}

int32_t DemonWindow::WMMouseMove(GxPoint p, _Action** actions, int32_t* count)
{
    if (!pressed || !model)
        return 0;
    // Kept between the ends of the scale, so the frequency stays between 0 and the scale's top.
    cursorX = std::clamp(p.x, kLeft, width - kLeft);
    cursorMoved = dirty = true;
    InvalidateThisWin();
    std::vector<_Action> out;
    model->SetCursorFrequency(FrequencyAt(cursorX), out);
    return AppendActions(out, actions, count);
}
