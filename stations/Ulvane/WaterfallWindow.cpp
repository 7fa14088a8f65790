// The broadband waterfall: only rows that arrived since the last pass are plotted; the kept
// trace is a ring of rows, so the picture moves down without moving its pixels.
#include "stations/Ulvane/WaterfallWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/frame/StationFrame.h"

namespace {

// Keeps a picture of sonar rows in two parallel rings, one of levels and one of packed 16-bit
// pixels, and copies it to the screen. The timer and mouse handlers only invalidate the window;
// the drawing pass packs the palette, takes the rows that arrived since the last pass, copies the
// trace with a cached frame around it, then draws trackers, heading and cursor on top. A change of
// scale, array, centre or size empties the rings, and the next pass refills them from the host's
// sweep. Mouse handlers move the model's cursor and carry a grabbed tracker until release.
int32_t PositiveMod(int64_t v, int32_t m) { return static_cast<int32_t>(((v % m) + m) % m); }

// Drawing and picking up both use this test, so a tracker whose letter is not shown cannot be
// grabbed.
bool TrackerShown(const SensorTracker* t, int32_t mount) { return t && (t->Held || t->Tracking) && t->MountIndex == mount; }

} // namespace

WaterfallWindow::WaterfallWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                                 GxLayer3Base* layer)
    : DisplayWindow(parent, name, x, y, w, h, layer, kTimerId, 200)
{
    SetColor(colour);
    // A window too small for a trace gets empty buffers instead of a negative size.
    m_cells.assign(static_cast<size_t>(std::max(0, TraceWidth()) * std::max(0, TraceHeight())), 0);
    m_pixels.assign(static_cast<size_t>(std::max(0, width) * std::max(0, TraceHeight())), 0);
}

WaterfallWindow::~WaterfallWindow()
{
    if (layer && m_frame)
        layer->FreeImage(m_frame);
}

// Changes only the palette. The packed colours and the kept pixels follow in the next drawing
// pass, when PackPalette sees that the colour differs.
void WaterfallWindow::SetColor(uint32_t c)
{
    colour = c;
    std::fill(std::begin(palette), std::end(palette), 0u);
    FadeRamp(c, background, palette);
}

void WaterfallWindow::SetTimeScale(int32_t scale)
{
    timeScale = scale;
    // Any other scale leaves the span as it was, and the frame then shows the labels of scale 0.
    if (scale >= 0 && scale <= 2)
        span = kBroadbandSpans[scale];
    ResetTrace();
    InvalidateThisWin();
}

void WaterfallWindow::SetArray(int32_t kind)
{
    array = kind;
    ResetTrace();
    InvalidateThisWin();
}

void WaterfallWindow::ResetTrace()
{
    lastTime = 0;
    newestDrawn = 0;
    // No row taken yet: TakeNewRows then starts from the oldest row and fills the picture from the
    // whole ring.
    lastRow = -1;
    m_topRow = 0;
    std::fill(m_cells.begin(), m_cells.end(), 0);
    std::fill(m_pixels.begin(), m_pixels.end(), m_packed[0]);
}

// Adds the centre to the bearing, wraps to 0..359 and scales to the trace. With a centre of 180
// and a trace 352 wide, bearing 0 falls 176 columns in and bearing 180 on the left edge. The
// result stays below kLeft plus the trace width, which TakeNewRows relies on when it marks the
// heading.
int32_t WaterfallWindow::ColumnOf(int32_t bearing) const
{
    const int32_t centre = model ? model->Centre() : 180;
    return kLeft + PositiveMod(static_cast<int64_t>(bearing) + centre, 360) * TraceWidth() / 360;
}

int32_t WaterfallWindow::BearingOf(int32_t column) const
{
    const int32_t centre = model ? model->Centre() : 180;
    // A window without a trace would otherwise divide by zero.
    const int32_t w = TraceWidth() > 0 ? TraceWidth() : 1;
    return PositiveMod((column - kLeft) * 360 / w + centre, 360);
}

uint8_t WaterfallWindow::TraceCell(int32_t column, int32_t row) const
{
    // The size test covers a window that was resized but not drawn since, when the cells still
    // have the old shape.
    if (column < 0 || row < 0 || column >= TraceWidth() || row >= TraceHeight() ||
        m_cells.size() != static_cast<size_t>(TraceWidth()) * static_cast<size_t>(TraceHeight()))
        return 0;
    return m_cells[KeptRow(row) * static_cast<size_t>(TraceWidth()) + static_cast<size_t>(column)];
}


void WaterfallWindow::TakeNewRows(const PassiveDisplayReply& view)
{
    const int32_t ring = *view.rowCount, newest = *view.previous, oldest = *view.oldest;
    const int32_t w = TraceWidth(), h = TraceHeight();
    // The indices come from the host and are used on its rows below, so each must lie within the
    // ring.
    if (ring <= 0 || newest < 0 || newest >= ring || oldest < 0 || oldest >= ring || w <= 0 || h <= 0)
        return;
    // The same time on the newest row means that nothing has arrived since the last pass.
    if (view.rows[newest].time == lastTime && lastRow != -1)
        return;
    if (lastRow == -1)
        lastRow = oldest;
    // Steps from the last row taken to the newest, across the end of the ring if need be: in a
    // ring of 157, from 155 to 2 is 157 - 155 + 2 = 4 rows.
    const int32_t n = lastRow > newest ? ring - lastRow + newest : std::abs(newest - lastRow);
    lastTime = view.rows[newest].time;
    newestDrawn = newest;
    lastRow = newest;
    // The rows that enter: newest first, never the oldest (the host is writing it).
    int32_t rows = 0;
    // Counted before anything moves, because the top must shift by exactly the rows written below.
    // More rows than the picture is high are cut to the newest ones.
    for (int32_t cursor = newest; rows < n && rows < h && cursor != oldest; cursor = cursor == 0 ? ring - 1 : cursor - 1)
        ++rows;
    if (rows == 0)
        return;
    const size_t rowBytes = static_cast<size_t>(w);
    // The kept rows stay where they are: the top of the picture moves up the ring instead.
    m_topRow = (m_topRow + h - rows) % h;
    const int32_t centre = model ? model->Centre() : 180;
    // Within the row whatever centre the own ship holds.
    const int32_t offset = PositiveMod(static_cast<int64_t>(centre) * w / 360, w);
    // Row r of the picture gets the row r steps back from the newest.
    for (int32_t r = 0, cursor = newest; r < rows; ++r, cursor = cursor == 0 ? ring - 1 : cursor - 1) {
        const BearingRow& row = view.rows[cursor];
        uint8_t* line = m_cells.data() + KeptRow(r) * rowBytes;
        const int32_t cells = static_cast<int32_t>(row.bins.size());
        const uint8_t* bins = row.bins.data();
        const uint8_t floor = row.level;
        // Levels above 100 draw black, as the palette has them.
        auto shownOf = [floor](uint8_t v) -> uint8_t { return v > floor && v <= 100 ? v : 0; };
        if (cells == w) {
            // A cell a column: the row is the cells turned by the centre, two straight runs.
            const int32_t turn = w - offset;
            for (int32_t j = 0; j < turn; ++j)
                line[offset + j] = shownOf(bins[j]);
            for (int32_t j = turn; j < cells; ++j)
                line[j - turn] = shownOf(bins[j]);
        } else {
            // The brightest cell of a column wins.
            std::memset(line, 0, rowBytes);
            const int32_t* columns = ColumnsOfCells(cells, w, offset);
            for (int32_t j = 0; j < cells; ++j) {
                uint8_t& cell = line[columns[j]];
                cell = std::max(cell, shownOf(bins[j]));
            }
        }
        // The row's own heading, set to the highest level shown and over whatever cell was there,
        // so past headings stay in the trace as it moves down.
        line[static_cast<size_t>(ColumnOf(row.heading) - kLeft)] = 100;
        // The pixel ring is as wide as the window, not the trace. Only the trace part is written;
        // the margins stay blank from the last reset or repacking.
        uint16_t* pixels = m_pixels.data() + KeptRow(r) * static_cast<size_t>(width) + kLeft;
        for (size_t c = 0; c < rowBytes; ++c)
            pixels[c] = m_packed[line[c]];
    }
}

// The table stays valid until a call with another cell count, width or offset. With 720 cells, a
// width of 352 and an offset of 176, cell 360 lands on 176 + 176 = 352, which wraps to column 0.
const int32_t* WaterfallWindow::ColumnsOfCells(int32_t cells, int32_t w, int32_t offset)
{
    // The same for every row of a sweep: worked out once instead of a division a cell.
    if (cells != static_cast<int32_t>(m_columns.size()) || w != m_columnsWidth || offset != m_columnsOffset) {
        m_columns.resize(static_cast<size_t>(std::max(0, cells)));
        for (int32_t j = 0; j < cells; ++j)
            m_columns[static_cast<size_t>(j)] = static_cast<int32_t>((offset + static_cast<int64_t>(j) * w / cells) % w);
        m_columnsWidth = w;
        m_columnsOffset = offset;
    }
    return m_columns.data();
}

// Draws either into the kept frame or straight onto the picture, so both must use the same
// coordinates. The caller sets colour and pen first. Whatever is drawn here must depend only on
// values in FrameKey, or the kept frame would go stale.
void WaterfallWindow::DrawFrameParts(GxImage3* image)
{
    const int32_t w = width, h = height;
    layer->DrawLine(image, kLeft, kTop - 1, w - 5, kTop - 1);
    for (int32_t t = 0; t < 360; t += 90) {
        const int32_t x = ColumnOf(t);
        layer->DrawLine(image, x, kTop - 4, x, kTop - 1);
        char text[8];
        std::snprintf(text, sizeof text, "%d", t);
        DrawText(image, x - 1, 1, text);
    }
    layer->DrawLine(image, kLeft - 4, kTop, kLeft - 1, kTop);
    layer->DrawLine(image, kLeft - 1, kTop, kLeft - 1, h - 3);
    layer->DrawLine(image, kLeft - 1, h - 3, kLeft - 4, h - 3);
    static const char* const kUnits[3] = {"Sec", "Min", "Hrs"};
    static const char* const kSpans[3] = {"30", "30", "2"};
    const int32_t scale = timeScale >= 0 && timeScale <= 2 ? timeScale : 0;
    DrawText(image, 0, kTop + (h - kTop - 2) / 2 - 5, kUnits[scale]);
    DrawText(image, 0, h - 14, kSpans[scale]);
}

// Redraws the frame only when something it depends on has changed. False tells DrawWindow to draw
// the parts itself.
bool WaterfallWindow::FrameReady()
{
    const FrameKey key{colour, model ? model->Centre() : 180, timeScale, font, width, height, m_packed[0]};
    // A failure is remembered as well: the key is stored before the attempt, so an image that
    // could not be made is not tried again on every pass.
    if (m_frameKey && *m_frameKey == key)
        return m_frameUsable;
    m_frameKey = key;
    m_frameUsable = false;
    // An image of the right size is reused; only its contents are drawn anew.
    if (m_frame && (m_frame->width != width || m_frame->height != height)) {
        layer->FreeImage(m_frame);
        m_frame = nullptr;
    }
    if (!m_frame)
        m_frame = layer->CreateImage(width, height, 16, 1, nullptr);
    if (!m_frame || !m_frame->pixels || m_frame->bitsPerPixel != 16 || m_frame->width != width || m_frame->height != height)
        return false;
    const uint16_t blank = m_packed[0];
    auto row = [this](int32_t y) { return reinterpret_cast<uint16_t*>(m_frame->pixels + static_cast<size_t>(y) * m_frame->pitch); };
    for (int32_t y = 0; y < height; ++y)
        std::fill(row(y), row(y) + width, blank);
    TextColour(colour);
    layer->PushDrawState();
    layer->SetForegroundColor(colour);
    layer->SetPenWidth(1);
    DrawFrameParts(m_frame);
    layer->PopDrawState();
    // Kept only when it is exactly what drawing on the picture gives: the colour shows against
    // the background, and nothing of the frame reaches into the trace (a wide label would).
    bool clear = row(kTop - 1)[kLeft] != blank;
    for (int32_t y = kTop; clear && y < kTop + TraceHeight(); ++y)
        clear = std::all_of(row(y) + kLeft, row(y) + kLeft + TraceWidth(), [blank](uint16_t p) { return p == blank; });
    m_frameUsable = clear;
    // Lets DrawWindow take the right margin from the trace's own blank pixels and save a third
    // copy a row.
    m_frameRightBlank = true;
    for (int32_t y = kTop; y < kTop + TraceHeight(); ++y)
        m_frameRightBlank = m_frameRightBlank && std::all_of(row(y) + kLeft + TraceWidth(), row(y) + width, [blank](uint16_t p) { return p == blank; });
    return m_frameUsable;
}

void WaterfallWindow::DrawWindow(GxImage3* target)
{
    const size_t traceRows = static_cast<size_t>(std::max(0, TraceHeight()));
    if (m_cells.size() != static_cast<size_t>(std::max(0, TraceWidth())) * traceRows ||
        m_pixels.size() != static_cast<size_t>(std::max(0, width)) * traceRows) {
        // The window was given another size: the kept trace starts again at that size.
        m_cells.assign(static_cast<size_t>(std::max(0, TraceWidth())) * traceRows, 0);
        m_pixels.assign(static_cast<size_t>(std::max(0, width)) * traceRows, 0);
        ResetTrace();
    }
    // Before the rows are taken, since they are turned into pixels with the packed colours.
    if (layer)
        PackPalette(nullptr);
    PassiveDisplayReply* view = model ? model->FindSweep(span) : nullptr;
    if (view && view->rows && view->previous && view->oldest && view->rowCount) {
        if (model->Centre() != m_drawnCentre) {
            // The whole kept history turns with the display centre.
            m_drawnCentre = model->Centre();
            // Also sets lastRow to -1, so the call below takes the whole ring again at the new
            // centre.
            ResetTrace();
        }
        TakeNewRows(*view);
    }
    GxImage3* image = GetClippingImage(target);
    // The new rows are already in the rings by now, so a pass without a usable picture loses none.
    // The exits here also come before the draw state is pushed and leave nothing to pop.
    if (!layer || !image || !image->pixels || image->bitsPerPixel != 16)
        return;
    const int32_t w = width, h = height, tw = TraceWidth(), th = TraceHeight();
    if (tw <= 0 || th <= 0)
        return;
    layer->PushDrawState();
    // Rows of the trace come whole with their blank margins, one copy a row. The scale, bracket
    // and labels do not change from pass to pass: with the frame kept, its rows and margins are
    // copied in; without it the rows above and below are blank and those parts are drawn.
    const bool framed = FrameReady();
    // The picture may be smaller than the window; copies stop at its right and bottom edges.
    const int32_t shown = std::min(w, image->width);
    const size_t shownBytes = static_cast<size_t>(shown) * sizeof(uint16_t);
    for (int32_t y = 0; y < h && y < image->height; ++y) {
        auto* line = reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch);
        const uint16_t* frame = framed ? reinterpret_cast<const uint16_t*>(m_frame->pixels + static_cast<size_t>(y) * m_frame->pitch) : nullptr;
        if (y >= kTop && y < kTop + th) {
            const uint16_t* kept = m_pixels.data() + KeptRow(y - kTop) * static_cast<size_t>(w);
            if (frame && m_frameRightBlank) {
                // The frame's left margin, then the trace with its blank right margin.
                const int32_t left = std::min(kLeft, shown);
                std::memcpy(line, frame, static_cast<size_t>(left) * sizeof(uint16_t));
                std::memcpy(line + left, kept + left, static_cast<size_t>(shown - left) * sizeof(uint16_t));
            } else {
                std::memcpy(line, kept, shownBytes);
                if (frame) {
                    std::memcpy(line, frame, static_cast<size_t>(std::min(kLeft, shown)) * sizeof(uint16_t));
                    if (kLeft + tw < shown)
                        std::memcpy(line + kLeft + tw, frame + kLeft + tw, static_cast<size_t>(shown - kLeft - tw) * sizeof(uint16_t));
                }
            }
        } else if (frame) {
            std::memcpy(line, frame, shownBytes);
        } else {
            std::fill(line, line + shown, m_packed[0]);
        }
    }
    TextColour(colour);
    layer->SetForegroundColor(colour);
    layer->SetPenWidth(1);
    // After the row copies, which would otherwise wipe these parts out.
    if (!framed)
        DrawFrameParts(image);
    if (view && view->rows && view->previous && view->oldest && view->rowCount) {
        const int32_t mount = model->Mount();
        for (int32_t i = 0; view->trackers && i < view->trackerCount; ++i) {
            const SensorTracker* t = view->trackers[i];
            if (!TrackerShown(t, mount))
                continue;
            const char letter[2] = {TrackerLetter(*t), 0};
            const int32_t lw = TextWidth(letter);
            // A grabbed tracker's letter follows the cursor; the others stand at their own
            // bearing.
            const int32_t x = i == grabbed ? ColumnOf(model->CursorBearing()) - lw / 2 + 1
                                           : ColumnOf(static_cast<int32_t>(t->TrackBearing)) - lw / 2 - 1;
            DrawText(image, x, 12, letter);
        }
        const int32_t ring = *view->rowCount, newest = *view->previous;
        // Checked again because TakeNewRows may have returned early on indices outside the ring.
        if (newest != *view->oldest && newest >= 0 && newest < ring) {
            // A triangle pointing down at the heading of the newest row.
            const int32_t xm = ColumnOf(view->rows[newest].heading);
            layer->DrawLine(image, xm - 3, 9, xm, 21);
            layer->DrawLine(image, xm, 21, xm + 3, 9);
            layer->DrawLine(image, xm + 3, 9, xm - 3, 9);
        }
    }
    DrawText(image, 5, kTop - 5 - 10, "0");
    // While a tracker is dragged its letter marks the place, so the cursor line is left out.
    if (grabbed < 0 && model) {
        const int32_t x = ColumnOf(model->CursorBearing());
        layer->DrawLine(image, x, 12, x, 21);
    }
    layer->PopDrawState();
}

void WaterfallWindow::PackPalette(GxImage3* like)
{
    if (m_packedFor == colour && m_packedReady)
        return;
    (void)like;
    // On failure m_packedReady is not set, so the next pass tries again.
    if (!PackColours(layer, palette, 256, m_packed))
        return;
    m_packedFor = colour;
    m_packedReady = true;
    const int32_t tw = TraceWidth();
    // Here r counts ring rows, not picture rows. Both rings use the same row order, so the history
    // is recoloured in place without regard to where its top lies.
    for (int32_t r = 0; tw > 0 && r < TraceHeight(); ++r) {
        uint16_t* row = m_pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
        const uint8_t* cells = m_cells.data() + static_cast<size_t>(r) * static_cast<size_t>(tw);
        std::fill(row, row + width, m_packed[0]);
        for (int32_t c = 0; c < tw; ++c)
            row[kLeft + c] = m_packed[cells[c]];
    }
}

void WaterfallWindow::loadMemObjects()
{
    DisplayWindow::loadMemObjects();
    ResetTrace();
}

void WaterfallWindow::unloadMemObjects()
{
    DisplayWindow::unloadMemObjects();
    if (model)
        model->StopSounds();
}

int32_t WaterfallWindow::WMTimer(TimerInfo*, _Action**, int32_t*)
{
    InvalidateThisWin();
    if (model)
        model->UpdateSound();
    return 0;
}

int32_t WaterfallWindow::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    // Set before the checks, so a press outside the trace still starts a cursor drag.
    pressed = true;
    grabbed = -1;
    if (!model || !(p.x > kLeft && p.x < width - 4))
        return 0;
    const int32_t b = BearingOf(p.x);
    PassiveDisplayReply* view = model->FindSweep(span);
    // Trackers are picked up only above the trace, where their letters are. The first in the list
    // within 4 degrees wins.
    if (p.y < kTop && view && view->trackers) {
        // No wrap at north: a tracker at 358 is not picked up at 2.
        for (int32_t i = 0; i < view->trackerCount; ++i) {
            const SensorTracker* t = view->trackers[i];
            if (TrackerShown(t, model->Mount()) && t->TrackBearing - 4 <= b && b <= t->TrackBearing + 4) {
                grabbed = i;
                break;
            }
        }
    }
    model->SetCursor(b, true);
    InvalidateThisWin();
    return 0;
}

int32_t WaterfallWindow::WMMouseMove(GxPoint p, _Action** actions, int32_t* count)
{
    if (!pressed || !model)
        return 0;
    // A drag past either edge holds the cursor at that end of the trace.
    const int32_t x = std::clamp(p.x, kLeft, width - 5);
    model->SetCursor(BearingOf(x), true);
    std::vector<_Action> out;
    model->BuildDragReadouts(BearingOf(x), out);
    InvalidateThisWin();
    int32_t added = 0;
    for (const _Action& r : out)
        if (_Action* slot = AppendAction(actions, count)) {
            // The slot's own mark must survive the copy of the whole record.
            const uint8_t mark = slot->mark;
            *slot = r;
            slot->mark = mark;
            ++added;
        }
    return added;
}

int32_t WaterfallWindow::WMLButtonUp(GxPoint p, _Action** actions, int32_t* count)
{
    pressed = false;
    if (grabbed < 0 || !model)
        return 0;
    const int32_t tracker = grabbed;
    // Let go before anything below can fail, so an early return does not leave the tracker
    // grabbed.
    grabbed = -1;
    auto* order = static_cast<TrackerAssignRecord*>(HostAlloc(sizeof(TrackerAssignRecord)));
    if (!order)
        return 0;
    *order = TrackerAssignRecord{tracker, 0, BearingOf(p.x), 0, -1, model->Mount()};
    _Action* a = AppendAction(actions, count);
    if (!a) {
        // With no action to carry it, the record is still this window's to free; otherwise it
        // leaves in the action's data.
        HostFree(order);
        return 0;
    }
    a->code = 2000;
    a->data = reinterpret_cast<intptr_t>(order);
    return 1;
}

int32_t WaterfallWindow::WMMouseEnter(DLLBaseWindow* left, GxPoint screen, _Action** actions, int32_t* count)
{
    grabbed = -1;
    return DisplayWindow::WMMouseEnter(left, screen, actions, count);
}

int32_t WaterfallWindow::WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count)
{
    // Leaving while dragging drops the tracker.
    if (pressed && grabbed >= 0 && model) {
        // The index dates from the press and the host's list may have become shorter, so it is
        // checked again.
        if (PassiveDisplayReply* view = model->FindSweep(span); view && view->trackers && grabbed < view->trackerCount)
            if (SensorTracker* t = view->trackers[grabbed]) {
                // Both flags must go, as either one alone keeps the tracker shown. They are
                // cleared in the sweep's own tracker record, with no action sent for it.
                t->Held = 0;
                t->Tracking = 0;
            }
    }
    grabbed = -1;
    return DisplayWindow::WMMouseLeave(entered, actions, count);
}
