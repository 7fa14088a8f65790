// The active display: pings are painted once into the history image; each draw copies the
// history into the composition image and adds only the scale and the cursor.
#include "stations/Pinnark/ActiveDisplayWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "stations/Pinnark/ActiveSonar.h"
#include "stations/frame/StationFrame.h"

// Draws echoes over bearing and range and turns the mouse marker into the model's cursor. WMTimer
// acts once per new game time: it plays the transmit sound, asks for a redraw and returns the
// tracker read-outs as actions. DrawWindow then clears, renders the high-mount view, or has
// PaintChannels add the new ring rows to the history before Overlay and ToTarget bring it to the
// screen. PaintRow relies on the packed palette and a table cached by threshold, both held between
// draws. This count of sounding echoes is shared by all instances and atomic, because the sound's
// end is reported through a callback.
std::atomic<int32_t> ActiveDisplayWindow::echoSounds{0};

namespace {

// The remainder of a negative number is negative in C++, so one turn is added and the remainder
// taken again: -30 becomes 330 and 720 becomes 0.
int32_t ActiveWrap360(int32_t v) { return ((v % 360) + 360) % 360; }

void EchoSoundEnded(intptr_t)
{
    // loadMemObjects and unloadMemObjects reset the count while sounds may still be running, so a
    // late end can find it at zero and must not push it below. A failed exchange reloads n, and
    // the test against zero is then made on the fresh value.
    int32_t n = ActiveDisplayWindow::echoSounds.load();
    while (n > 0 && !ActiveDisplayWindow::echoSounds.compare_exchange_weak(n, n - 1)) {
    }
}

// The pixels of n cells through the table; no pointer aliases another, so the loop unrolls.
void LookUpCellsPlain(const uint8_t* __restrict bins, int32_t n, const uint16_t* __restrict table, uint16_t* __restrict out)
{
    for (int32_t j = 0; j < n; ++j)
        out[j] = table[bins[j]];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with 32 cells a step: the table's quarters sit in registers, a two-register word
// permute looks up 64 entries and the index's top bits choose between them. When the upper half
// of the table is one colour (levels above 100 are), it is a blend with that colour instead. The
// last cells go through masked loads and stores, which touch nothing past the row.
template <bool UpperHalfOneColour>
__attribute__((target("avx512bw,avx512vl"), always_inline)) inline __m512i ActiveLookUpWords(const __m512i (&q)[8], __m512i upperColour,
                                                                                           __m512i index)
{
    // The permute uses only the low six bits of an index, so bits 64 and 128 must pick the quarter
    // separately. Index 200 = 128 + 64 + 8 has both set and ends at q[6], word 8, which is table
    // entry 192 + 8.
    const __mmask32 second = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
    const __mmask32 upper = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
    const __m512i low = _mm512_mask_blend_epi16(second, _mm512_permutex2var_epi16(q[0], index, q[1]), _mm512_permutex2var_epi16(q[2], index, q[3]));
    __m512i high = upperColour;
    if constexpr (!UpperHalfOneColour)
        high = _mm512_mask_blend_epi16(second, _mm512_permutex2var_epi16(q[4], index, q[5]), _mm512_permutex2var_epi16(q[6], index, q[7]));
    return _mm512_mask_blend_epi16(upper, low, high);
}

template <bool UpperHalfOneColour>
__attribute__((target("avx512bw,avx512vl"))) void LookUpCellsWide(const uint8_t* __restrict bins, int32_t n,
                                                                  const uint16_t* __restrict table, uint16_t* __restrict out)
{
    __m512i q[8];
    for (int32_t k = 0; k < (UpperHalfOneColour ? 4 : 8); ++k)
        q[k] = _mm512_loadu_si512(table + 32 * k);
    // These registers are not used for any result when the upper half is one colour; they are
    // filled so that none is left uninitialised.
    for (int32_t k = UpperHalfOneColour ? 4 : 8; k < 8; ++k)
        q[k] = q[0];
    // Entry 128 stands for the whole upper half. That holds only if the caller's flag is right,
    // since nothing here checks it.
    const __m512i upperColour = _mm512_set1_epi16(static_cast<short>(table[128]));
    int32_t j = 0;
    for (; j + 32 <= n; j += 32) {
        // The bytes are widened to 16 bits so that each index lies in the same lane as the colour
        // it fetches.
        const __m512i index = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bins + j)));
        _mm512_storeu_si512(out + j, ActiveLookUpWords<UpperHalfOneColour>(q, upperColour, index));
    }
    if (j < n) {
        // Between 1 and 31 cells are left here, one mask bit for each: with n = 40, eight remain
        // and the mask is 0xFF.
        const __mmask32 rest = static_cast<__mmask32>((uint64_t(1) << (n - j)) - 1);
        const __m512i index = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(rest, bins + j));
        _mm512_mask_storeu_epi16(out + j, rest, ActiveLookUpWords<UpperHalfOneColour>(q, upperColour, index));
    }
}

bool ActiveWideLookUps()
{
    // The processor is asked once and the answer kept. The wide functions are compiled for
    // instructions the rest of the program does not assume, so this must be checked before either
    // is called.
    static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return wide;
}

void LookUpCells(const uint8_t* bins, int32_t n, const uint16_t* table, bool upperHalfOneColour, uint16_t* out)
{
    // Below 32 cells the wide version would have no full step to make, so the plain loop does the
    // row.
    if (n >= 32 && ActiveWideLookUps()) {
        if (upperHalfOneColour)
            LookUpCellsWide<true>(bins, n, table, out);
        else
            LookUpCellsWide<false>(bins, n, table, out);
    } else {
        LookUpCellsPlain(bins, n, table, out);
    }
}
#else
void LookUpCells(const uint8_t* bins, int32_t n, const uint16_t* table, bool, uint16_t* out) { LookUpCellsPlain(bins, n, table, out); }
#endif

// The pitch counts bytes, so the row is found on the byte pointer before the cast to 16-bit
// pixels. The callers keep y inside the image.
uint16_t* ActiveRow(GxImage3* image, int32_t y) { return reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch); }

} // namespace

ActiveDisplayWindow::ActiveDisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                                         GxLayer3Base* layer)
    : DisplayWindow(parent, name, x, y, w, h, layer, kTimerId, 250)
{
    // Entry 0 is the background and 1 to 100 climb towards the label colour without reaching it.
    // For a channel going from 0 to 202, entry 50 is 202 x 50 / 101 = 100 and entry 100 is 200.
    palette[0] = background;
    for (uint32_t i = 1; i <= 100; ++i) {
        uint32_t c = 0;
        for (int shift : {0, 8, 16}) {
            // The channels are signed because the label may be darker than the background, which
            // makes l - b negative.
            const int32_t b = static_cast<int32_t>((background >> shift) & 0xFF), l = static_cast<int32_t>((labelColour >> shift) & 0xFF);
            c |= static_cast<uint32_t>(b + (l - b) * static_cast<int32_t>(i) / 101) << shift;
        }
        palette[i] = c;
    }
}

ActiveDisplayWindow::~ActiveDisplayWindow()
{
    if (layer) {
        if (history)
            layer->FreeImage(history);
        if (composition)
            layer->FreeImage(composition);
    }
}

int32_t ActiveDisplayWindow::Reference() const { return model ? model->Reference() : 0; }

int32_t ActiveDisplayWindow::XOfBearing(int32_t bearing) const
{
    // The product comes before the division to keep the precision. With a plot 720 wide, a
    // reference of 180 and bearing 270, the sum 450 wraps to 90 and lands 180 columns from the
    // left edge.
    return kLeft + PlotWidth() * ActiveWrap360(Reference() + bearing) / 360;
}

int32_t ActiveDisplayWindow::BearingAtX(int32_t x) const
{
    const int32_t w = std::max(1, PlotWidth());
    // The reference is added here as it is in XOfBearing. For references of 0 and 180 the two undo
    // each other, apart from rounding, since twice 180 is a full circle.
    return ActiveWrap360((x - kLeft) * 360 / w + Reference());
}

int32_t ActiveDisplayWindow::YOfRange(int32_t yards) const
{
    // Range 0 is at the bottom and the display range at the top. With h = 400 and a range of
    // 20000, 5000 yards lie 100 rows up, at kTop + 300. The product is formed in 64 bits because
    // height times yards can pass 32, and anything beyond the range stays on the top row.
    const int32_t h = PlotHeight(), range = model && model->displayRange > 0 ? model->displayRange : 1;
    return kTop + std::max(0, static_cast<int32_t>(h - static_cast<int64_t>(h) * yards / range));
}

int32_t ActiveDisplayWindow::RangeAtY(int32_t y) const
{
    const int32_t h = std::max(1, PlotHeight()), range = model ? model->displayRange : 0;
    // Reverses YOfRange: at kTop + 300 the row is 100 above the bottom, and 100 x 20000 / 400 =
    // 5000 yards.
    return static_cast<int32_t>(static_cast<int64_t>(kTop + h - y) * range / h);
}

int32_t ActiveDisplayWindow::RowY(int32_t metres, int32_t k) const
{
    // A range owns a block of four pixel rows, and channel k takes the k-th from the bottom. 9144
    // m are 10000 yards; at h = 400 and a range of 20000 that is 50 blocks, so channel 0 lies at
    // kTop + 200 and channel 3 at kTop + 197.
    const double range = model && model->displayRange > 0 ? model->displayRange : 1.0;
    const double h = PlotHeight();
    // Rows carry metres, the display range is yards: converted before the row is placed.
    const double quarterRows = metres * kYardsPerMetre / range * h * 0.25;
    // A range far outside the picture either way is not drawn (and never overflows the cast).
    if (!(std::fabs(quarterRows) < 1e6))
        return -1;
    // Rounded half away from zero, as std::round, without the library call a row.
    const double whole = static_cast<double>(static_cast<int32_t>(quarterRows));
    // The cast cuts towards zero, so a remainder of half or more moves one further out: 2.5
    // becomes 3 and -2.5 becomes -3.
    const double rows = std::fabs(quarterRows - whole) >= 0.5 ? whole + (quarterRows < 0 ? -1.0 : 1.0) : whole;
    return kTop + PlotHeight() - 4 * static_cast<int32_t>(rows) - k;
}

bool ActiveDisplayWindow::MakeImages()
{
    if (history && composition)
        return true;
    if (!layer || width <= 0 || height <= 0)
        return false;
    history = layer->CreateImage(width, height, 16, 1, nullptr);
    composition = layer->CreateImage(width, height, 16, 1, nullptr);
    if (!history || !history->pixels || !composition || !composition->pixels)
        return false;
    // The palette is packed before the fills, because they take their background from m_packed[0].
    PackPalette();
    Fill(history, m_packed[0]);
    Fill(composition, m_packed[0]);
    return true;
}

void ActiveDisplayWindow::PackPalette()
{
    if (m_packedReady || !layer)
        return;
    layer->PushDrawState();
    const bool packed = PackColours(layer, palette, 256, m_packed);
    layer->PopDrawState();
    m_packedReady = packed;
}

void ActiveDisplayWindow::Fill(GxImage3* image, uint16_t colour)
{
    if (!image || !image->pixels)
        return;
    // Goes row by row over the width alone, leaving any padding up to the pitch untouched.
    for (int32_t y = 0; y < image->height; ++y)
        std::fill(ActiveRow(image, y), ActiveRow(image, y) + image->width, colour);
}

uint16_t ActiveDisplayWindow::HistoryPixel(int32_t x, int32_t y) const
{
    if (!history || !history->pixels || x < 0 || y < 0 || x >= history->width || y >= history->height)
        return 0;
    return ActiveRow(history, y)[x];
}

bool ActiveDisplayWindow::PaintRow(const EchoRow& row, int32_t k, bool fresh, SensorContactList* contacts, int32_t ring)
{
    const int32_t w = PlotWidth(), h = PlotHeight();
    // Returns true only for a fresh row with an echo above the threshold that matches a known
    // contact; that is the cue for the echo sound. A row outside the plot, including RowY's -1, is
    // left out before any pixel is written.
    const int32_t y = RowY(row.echoRange, k);
    if (!history || w <= 0 || y < kTop || y >= kTop + h || y >= history->height || kLeft + w > history->width)
        return false;
    uint16_t* line = ActiveRow(history, y) + kLeft;
    const int32_t cells = static_cast<int32_t>(row.bins.size());
    // The column where the first cell goes: with a reference of 180 and 720 columns it is 360, and
    // the cells run on from there around the edge.
    const int32_t shift = Reference() * w / 360 % w;
    const uint8_t* bins = row.bins.data();
    if (cells <= w) {
        // One table lookup a cell: a cell at or below the threshold takes the background.
        if (row.level != m_lutLevel) {
            // With a threshold of 40, a bin of 40 becomes background and 41 keeps its own colour.
            // The table stays valid until a row with another threshold arrives, so neighbouring
            // rows usually reuse it.
            for (int32_t v = 0; v < 256; ++v)
                m_lut[v] = v > row.level ? m_packed[v] : m_packed[0];
            m_lutLevel = row.level;
            // Has to be renewed together with the table, because LookUpCells skips reading the
            // upper half on the strength of it.
            m_lutUpperOneColour = std::all_of(m_lut + 128, m_lut + 256, [this](uint16_t c) { return c == m_lut[128]; });
        }
        // A row with fewer cells than columns leaves a gap, which would otherwise keep the pixels
        // of an earlier ping.
        if (cells < w)
            std::fill(line, line + w, m_packed[0]);
        // The row is split at the right edge: with 720 cells and a shift of 360, the first 360
        // fill the right half and the others start again at the left.
        const int32_t straight = std::min(cells, w - shift);
        LookUpCells(bins, straight, m_lut, m_lutUpperOneColour, line + shift);
        if (cells > straight)
            LookUpCells(bins + straight, cells - straight, m_lut, m_lutUpperOneColour, line);
    } else {
        // More cells than columns: a later cell only ever adds to the row.
        std::fill(line, line + w, m_packed[0]);
        // The column wraps at the edge, so with 1000 cells on 720 columns the last 280 pass over
        // columns already visited. A weak cell there does not erase a strong one, while a strong
        // one replaces it.
        for (int32_t j = 0, x = shift; j < cells; ++j, x = x + 1 == w ? 0 : x + 1)
            if (bins[j] > row.level)
                line[x] = m_packed[bins[j]];
    }
    // The row is already painted by now; what follows only decides about the sound. Ranges and
    // bins share the index j, so lists of different length cannot be matched.
    if (!fresh || !contacts || static_cast<int32_t>(row.ranges.size()) != cells)
        return false;
    // One ring row's share of the display range, in metres: 20000 yards are 18288 m, and a ring of
    // 100 rows allows 182 after the cast.
    const double tolerance = ring > 0 && model ? std::round(model->displayRange * kMetresPerYard) / ring : 0.0;
    for (int32_t j = 0; j < cells; ++j) {
        const int32_t echo = row.ranges[static_cast<size_t>(j)];
        if (echo > 0 && bins[j] > row.level &&
            contacts->GetContactId(j * 360.0 / cells, echo, 0, 0, 2, static_cast<int32_t>(tolerance)) != 0)
            return true;
    }
    return false;
}

void ActiveDisplayWindow::PaintChannels()
{
    const double drawnBefore = lastDrawnTime;
    double newestDrawn = lastDrawnTime;
    for (int32_t k = 0; k < 4; ++k) {
        // DrawWindow comes here only when AllChannels() holds, and the channel pointers are used
        // on the strength of that.
        PingDisplayReply* ch = model->channels[k];
        if (!ch->rows || !ch->previous || !ch->rowCount)
            continue;
        const int32_t ring = *ch->rowCount, newest = *ch->previous;
        if (ring <= 0 || newest < 0 || newest >= ring)
            continue;
        const double newestTime = ch->rows[newest].time;
        // Each channel is compared with the time before this pass, so all four paint the same pings.
        if (!(drawnBefore < newestTime) || !(newestTime > 0))
            continue;
        bool echo = false;
        int32_t index = newest;
        // Walks back from the newest row to the one drawn last. In a ring of 8 with newest 1 and
        // last drawn 6, it paints 1, 0 and 7. After a clear the last index is -1, which matches
        // nothing, and the step count ends the walk after one full round.
        for (int32_t steps = 0; steps < ring && index != lastDrawnIndex[k]; ++steps) {
            const EchoRow& row = ch->rows[index];
            // A time of zero or less marks a slot not to be painted. PaintRow must stand left of
            // the ||, or the first echo would keep the remaining rows from being painted. Rows
            // older than this pass are repainted without counting as fresh, so they do not sound
            // again.
            if (row.time > 0)
                echo = PaintRow(row, k, row.time > drawnBefore, ch->contacts, ring) || echo;
            index = (index + ring - 1) % ring;
        }
        lastDrawnIndex[k] = newest;
        if (echo && echoSounds.load() < kMaxEchoSounds && sounds.play) {
            // The count goes up before the play call, as the sound's end may be reported before
            // that call returns. If nothing was started, the slot is handed back at once.
            ++echoSounds;
            if (!sounds.play("ACT_PingRet.wav", 0, 0, 1, &EchoSoundEnded, 0, 1))
                EchoSoundEnded(0);
        }
        newestDrawn = std::max(newestDrawn, newestTime);
    }
    lastDrawnTime = newestDrawn;
}

void ActiveDisplayWindow::Overlay()
{
    // Copying the history over the composition removes the previous scale and cursor, which is why
    // neither has to be erased and neither gets into the history.
    for (int32_t y = 0; y < composition->height && y < history->height; ++y)
        std::memcpy(ActiveRow(composition, y), ActiveRow(history, y), static_cast<size_t>(std::min(composition->width, history->width)) * 2);
    TextColour(labelColour);
    const int32_t w = PlotWidth(), h = PlotHeight();
    layer->SetForegroundColor(labelColour);
    layer->SetPenWidth(1);
    layer->DrawLine(composition, kLeft, kTop - 1, kLeft + w - 1, kTop - 1);
    static const char* const kLabels[4] = {"0", "90", "180", "270"};
    static const int32_t kOffsets[4] = {-1, -3, -5, -5};
    for (int32_t i = 0; i < 4; ++i) {
        // The marks go through XOfBearing and so move with the reference. The offsets shift longer
        // labels further left, to sit about their mark.
        const int32_t x = XOfBearing(90 * i);
        layer->DrawLine(composition, x, kTop - 4, x, kTop - 1);
        DrawText(composition, x + kOffsets[i], 1, kLabels[i]);
    }
    if (!model)
        return;
    const int32_t cx = XOfBearing(model->cursorBearing), cy = YOfRange(model->cursorRange);
    layer->DrawRectangle(composition, cx - 5, cy - 5, cx + 5, cy + 5);
    // The lines run from the box to the plot's edges and are dropped where the box already reaches
    // one.
    if (cy - 5 > kTop)
        layer->DrawLine(composition, cx, cy - 5, cx, kTop);
    if (cy + 5 < kTop + h)
        layer->DrawLine(composition, cx, cy + 5, cx, kTop + h);
}

void ActiveDisplayWindow::ToTarget(GxImage3* target)
{
    GxImage3* clip = GetClippingImage(target);
    // The rows are copied as raw 16-bit pixels, so a target of another depth is left alone.
    if (!clip || !clip->pixels || clip->bitsPerPixel != 16 || !composition)
        return;
    const int32_t w = std::min(clip->width, composition->width);
    for (int32_t y = 0; y < clip->height && y < composition->height; ++y)
        std::memcpy(ActiveRow(clip, y), ActiveRow(composition, y), static_cast<size_t>(std::max(0, w)) * 2);
}

int32_t ActiveDisplayWindow::HighBearing() const
{
    const int32_t w = std::max(1, PlotWidth());
    const double heading = model && model->own ? model->own->Course : 0;
    // The plot covers 90 degrees centred on the heading. With 720 columns, a marker 540 from the
    // left is 22.5 degrees right of centre; on heading 350 that makes 372.5, and the result is 12.
    double b = std::fmod(static_cast<double>(markerX - w / 2 - kLeft) / w * 90.0 + heading, 360.0);
    if (b < 0)
        b += 360.0;
    return static_cast<int32_t>(b);
}

int32_t ActiveDisplayWindow::HighRange(int32_t x, int32_t y)
{
    // The far limit, 4572 m or 5000 yards, is preset, so it stands when there is no view. The
    // result is held between 0 and 5000, and a value that is not finite also gives 5000.
    double metres = 4572.0;
    if (view)
        view->PickEntityAt(x - kLeft, y - kTop, 4572.0, &metres);
    const double yards = std::min(5000.0, metres * kYardsPerMetre);
    return std::isfinite(yards) ? static_cast<int32_t>(std::lround(std::max(0.0, yards))) : 5000;
}

void ActiveDisplayWindow::HighCursor(GxImage3* image)
{
    const int32_t w = PlotWidth(), h = PlotHeight();
    // The box reaches 5 pixels each way, so the marker stays far enough inside to keep it off the
    // frame. The clamp needs a plot at least 13 pixels wide and high, or its limits would cross.
    markerX = std::clamp(markerX, kLeft + 6, kLeft + w - 7);
    markerY = std::clamp(markerY, kTop + 6, kTop + h - 7);
    GxImage3* clip = GetClippingImage(image);
    if (clip && clip->pixels) {
        layer->SetForegroundColor(labelColour);
        layer->SetPenWidth(1);
        layer->DrawRectangle(clip, markerX - 5, markerY - 5, markerX + 5, markerY + 5);
        layer->DrawLine(clip, markerX, markerY - 5, markerX, kTop);
        layer->DrawLine(clip, markerX, markerY + 5, markerX, kTop + h);
    }
    // Worked out at each draw, because the heading can change under a marker that stands still.
    model->cursorBearing = HighBearing();
    std::vector<_Action> now;
    model->CursorReadouts(now);
    // A draw has no action list to return, so the read-outs go straight to the host here, where
    // the mouse handlers hand theirs back.
    if (model->host.applyNow)
        for (const _Action& a : now)
            model->host.applyNow(a);
}

void ActiveDisplayWindow::DrawWindow(GxImage3* target)
{
    if (!model || !layer)
        return;
    // Saved once and restored on both ways out, so the changes of colour and pen made below do not
    // leak into other drawing.
    layer->PushDrawState();
    if (!MakeImages()) {
        layer->PopDrawState();
        return;
    }
    const bool high = model->frequencyMode == kHighMount;
    if (redrawCount > 0) {
        Fill(history, m_packed[0]);
        Fill(composition, m_packed[0]);
        // No ring index is -1, so the next pass that finds a newer ping repaints the whole ring
        // into the emptied history.
        for (int32_t& i : lastDrawnIndex)
            i = -1;
        if (!high)
            Overlay();
        ToTarget(target);
        --redrawCount;
    } else if (high) {
        // The view draws straight into its rectangle, so the cursor has to follow it or be
        // covered.
        if (view)
            view->RenderHFSonarView(x + kLeft, y + kTop, PlotWidth(), PlotHeight(), 4572.0f, false, 17);
        HighCursor(target);
    } else {
        // Without all the channels the history gains nothing, but it is still shown with scale and
        // cursor.
        if (model->AllChannels())
            PaintChannels();
        Overlay();
        ToTarget(target);
    }
    layer->PopDrawState();
}

void ActiveDisplayWindow::RequestRedraw()
{
    // DrawWindow counts this down by one a draw, so the next two draws show the cleared picture
    // before painting resumes.
    redrawCount = 2;
    InvalidateThisWin();
}

void ActiveDisplayWindow::HalfShift()
{
    if (history && history->pixels) {
        // Swapping the two halves turns the picture by 180 degrees, so pings already painted
        // follow such a change without being painted again. Rows are touched only if both halves
        // lie within the image.
        const int32_t half = PlotWidth() / 2, from = width / 2;
        std::vector<uint16_t> keep(static_cast<size_t>(std::max(0, half)));
        if (half > 0 && kLeft + half <= history->width && from + half <= history->width)
            for (int32_t y = 0; y < history->height; ++y) {
                uint16_t* line = ActiveRow(history, y);
                std::memcpy(keep.data(), line + kLeft, keep.size() * 2);
                // The two halves may overlap when the margins are uneven, which memmove allows and
                // memcpy does not.
                std::memmove(line + kLeft, line + from, keep.size() * 2);
                std::memcpy(line + from, keep.data(), keep.size() * 2);
            }
    }
    InvalidateThisWin();
}

void ActiveDisplayWindow::loadMemObjects()
{
    DisplayWindow::loadMemObjects();
    view = viewRenderer ? viewRenderer() : nullptr;
    echoSounds = 0;
}

void ActiveDisplayWindow::unloadMemObjects()
{
    DisplayWindow::unloadMemObjects();
    echoSounds = 0;
}

void ActiveDisplayWindow::CursorFromMarker(std::vector<_Action>& out)
{
    if (model->frequencyMode == kHighMount) {
        // The high-mount view has its own scale: the range comes from the object under the marker
        // and the bearing from the heading, not from the axes used otherwise.
        model->cursorRange = HighRange(markerX, markerY);
        model->cursorBearing = HighBearing();
    } else {
        model->cursorRange = RangeAtY(markerY);
        model->cursorBearing = BearingAtX(markerX);
    }
    InvalidateThisWin();
    // Has to follow the new range and bearing, as the read-outs are made from the model's cursor.
    model->CursorReadouts(out);
}

namespace {

} // namespace

int32_t ActiveDisplayWindow::WMLButtonDown(GxPoint p, _Action** actions, int32_t* count)
{
    if (!model)
        return 0;
    // A press in the margin counts as one on the plot's nearest edge. The - 1 keeps the marker on
    // the last column and row that belong to the plot.
    markerX = std::clamp(p.x, kLeft, kLeft + PlotWidth() - 1);
    markerY = std::clamp(p.y, kTop, kTop + PlotHeight() - 1);
    // Ends the review, so TrackerReadouts, which is silent during one, resumes with the next tick.
    model->reviewing = false;
    dragging = true;
    std::vector<_Action> out;
    CursorFromMarker(out);
    return AppendActions(out, actions, count);
}

int32_t ActiveDisplayWindow::WMMouseMove(GxPoint p, _Action** actions, int32_t* count)
{
    if (!dragging || !model)
        return 0;
    markerX = std::clamp(p.x, kLeft, kLeft + PlotWidth() - 1);
    markerY = std::clamp(p.y, kTop, kTop + PlotHeight() - 1);
    std::vector<_Action> out;
    CursorFromMarker(out);
    return AppendActions(out, actions, count);
}

int32_t ActiveDisplayWindow::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    dragging = false;
    return 0;
}

void ActiveDisplayWindow::PlayTransmitSound()
{
    const PingDisplayReply* ch = model->frequencyMode == kHighMount ? model->highChannel : model->channels[0];
    // Without a time from the channel the last transmit time stands in, and the comparison below
    // then finds nothing new.
    const double pingTime = ch && ch->lastPingTime ? *ch->lastPingTime : model->lastTransmitTime;
    if (!((pingTime > model->lastTransmitTime && model->transmitType == 1) || model->singlePingRequested))
        return;
    // Request and time are settled before the sound is tried, so a ping without a sound service is
    // not made up for later.
    model->singlePingRequested = false;
    model->lastTransmitTime = pingTime;
    if (!sounds.play)
        return;
    const intptr_t h = sounds.play("ACT_Pingout.wav", 0, 0, 1, nullptr, 0, 1);
    if (h && sounds.volume && model->config)
        sounds.volume(h, model->config->MaxPingVolume());
}

void ActiveDisplayWindow::TrackerReadouts(std::vector<_Action>& out)
{
    if (!model || model->reviewing)
        return;
    const int32_t w = std::max(1, PlotWidth()), ref = Reference();
    // 5400 is 15 pixels x 360, so the search reaches 15 columns to each side. At 720 columns and
    // reference 0, a marker on the left edge gives 353 to 7, an arc across north.
    const int32_t b0 = ActiveWrap360(((markerX - kLeft) * 360 - 5400) / w + ref);
    const int32_t b1 = ActiveWrap360(((markerX - kLeft) * 360 + 5400) / w + ref);
    // Rows count downwards, so 15 below the marker is the nearer limit and 15 above it the
    // farther.
    const int32_t r0 = RangeAtY(markerY + 15), r1 = RangeAtY(markerY - 15);
    SensorContactList* contacts = model->ModeContacts();
    const int32_t n = contacts ? contacts->ContactCount() : 0;
    const SensorContact* found = nullptr;
    // Takes the first contact in list order inside the window, which need not be the one closest
    // to the marker.
    for (int32_t i = 0; i < n && !found; ++i) {
        const SensorContact* c = contacts->ContactAt(i);
        if (!c || c->ContactId == 0 || !(c->Range > 0))
            continue;
        const int32_t b = ActiveWrap360(static_cast<int32_t>(c->Bearing));
        const int32_t r = static_cast<int32_t>(c->Range * kYardsPerMetre);
        // When the arc crosses north the lower limit is the larger number, and a bearing then fits
        // if it meets either one: for 353 to 7, both 355 and 3 do.
        const bool inBearing = b0 <= b1 ? b >= b0 && b <= b1 : b >= b0 || b <= b1;
        if (inBearing && r >= r0 && r <= r1)
            found = c;
    }
    uint8_t slot = 0;
    // Only asked when no listed contact was near. It looks at the model's cursor and not at the
    // pixel window, and a result of 0 means no track there.
    const uint8_t number =
        found || !contacts ? 0
                           : contacts->GetTrackBytes(model->cursorBearing, model->cursorRange * kMetresPerYard, 0, 0, 5, -1, &slot);
    auto letterOf = [](uint8_t s) { return s >= 'A' && s <= 'Z' ? static_cast<char>(s) : 'S'; };
    auto idText = [&](char letter, int32_t num) {
        // Numbers below 10 get a leading zero: S and 7 make S07, S and 12 make S12.
        std::snprintf(contactText, sizeof contactText, num < 10 ? "%c0%d" : "%c%d", letter, num);
    };
    // The action carries the text's address and not its characters. The buffers are members and
    // the dashes are literals, so they still exist when the action is read after this method has
    // returned; a local buffer would not.
    auto text = [&](int32_t id, const char* t) { out.push_back(ActiveSetting(id, 1, 0, 0, reinterpret_cast<intptr_t>(t))); };
    auto number2 = [&](int32_t id, int32_t slotIndex, int32_t v) {
        shown[slotIndex] = v;
        out.push_back(ActiveSetting(id, 2, 0, 0, reinterpret_cast<intptr_t>(&shown[slotIndex])));
    };
    if (found) {
        const char letter = letterOf(found->TrackSlot);
        std::snprintf(trackerText, sizeof trackerText, "%c", letter);
        idText(letter, found->TrackNumber);
        text(kActiveTrackerReadOut, trackerText);
        text(kActiveContactReadOut, contactText);
        number2(kActiveTrackerRange, 0, static_cast<int32_t>(std::lround(found->Range * kYardsPerMetre)));
        number2(kActiveTrackerBearing, 1, ActiveWrap360(static_cast<int32_t>(found->Bearing)));
        readoutsCleared = false;
    } else if (number != 0) {
        idText(letterOf(slot), number);
        // A track without a listed contact has no tracker letter to show, and its range and
        // bearing are those of the cursor.
        text(kActiveTrackerReadOut, "---");
        text(kActiveContactReadOut, contactText);
        number2(kActiveTrackerRange, 0, model->cursorRange);
        number2(kActiveTrackerBearing, 1, model->cursorBearing);
        readoutsCleared = false;
    } else if (!readoutsCleared) {
        // The dashes are sent once, when the marker leaves the last track; the flag saves sending
        // them again at each tick.
        text(kActiveTrackerReadOut, "-");
        text(kActiveContactReadOut, "---");
        text(kActiveTrackerRange, "-----");
        text(kActiveTrackerBearing, "---");
        readoutsCleared = true;
    }
}

int32_t ActiveDisplayWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    if (!model)
        return 0;
    const double now = model->Now();
    // An unchanged game time means nothing has moved, so a stopped clock brings no sounds, redraws
    // or read-outs. A negative lastTick marks that no tick has been seen yet.
    if (lastTick >= 0 && lastTick == now)
        return 0;
    lastTick = now;
    PlayTransmitSound();
    InvalidateThisWin();
    std::vector<_Action> out;
    TrackerReadouts(out);
    return AppendActions(out, actions, count);
}
