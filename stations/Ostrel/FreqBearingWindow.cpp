// The frequency-bearing plot: 360 radials of the selected array's narrowband analysis over the
// station bitmap, the tracker letters, the bearing cursor and the marks of the shown platform's
// tonals.
#include "stations/Ostrel/FreqBearingWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simshared/GameDatabaseRecords.h"
#include "stations/Ostrel/NarrowbandSonar.h"
#include "stations/frame/Designation.h"
#include "stations/frame/StationFrame.h"

namespace {

// Radians in one degree: PointOf multiplies by it, BearingAt divides by it.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Signed shortest turn from a to b, from -180 to 180 degrees. From 350 to 10 the remainder is
// -340, which the second correction turns into 20, so bearings on both sides of north count as
// close.
double PlotAngleDiff(double a, double b)
{
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// The % operator keeps the sign of its left operand, hence the added 360: -12 gives 348, where a
// plain remainder would stay negative.
int32_t Wrap360(int32_t b) { return ((b % 360) + 360) % 360; }

} // namespace

FreqBearingWindow::FreqBearingWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                                     GxLayer3Base* layer, int32_t style)
    : DLLBaseWindow(parent, name, x, y, w, h, layer, 0), style(style)
{
    // The plot is a circle laid out from the width alone, so h has no say in radius or centreY. A
    // negative width gives radius 0, which later code tests before it uses the bins.
    radius = centreX = centreY = std::max(0, w / 2);
    // Both buffers hold one entry per pixel of radius. CollectLines passes radius as their length,
    // so they must be resized together with it.
    lineStrength.assign(static_cast<size_t>(radius), 0);
    lineBins.assign(static_cast<size_t>(radius), 0);
}

FreqBearingWindow::~FreqBearingWindow()
{
    RemoveTimer(timer);
    timer = nullptr;
}

PlotPoint FreqBearingWindow::PointOf(double bearing, double distance) const
{
    // Bearings run clockwise from the top, cos and sin counterclockwise from the right, so 450 -
    // bearing converts one to the other: bearing 90 gives 360, then 0, a point to the right. The
    // second fmod lifts negative results, and the sine is subtracted because y grows downwards.
    const double a = std::fmod(std::fmod(450.0 - bearing, 360.0) + 360.0, 360.0) * kDegrees;
    return {static_cast<int32_t>(centreX + distance * std::cos(a)), static_cast<int32_t>(centreY - distance * std::sin(a))};
}

// Inverse of PointOf's angle, cut to whole degrees. A point 10 right of and 10 below the centre
// gives atan2(10, -10), which is 135.
int32_t FreqBearingWindow::BearingAt(int32_t px, int32_t py) const
{
    // Straight above the centre is 0; straight below, and the centre itself, is 180.
    if (px == centreX)
        return py >= centreY ? 180 : 0;
    double b = std::atan2(static_cast<double>(px - centreX), -static_cast<double>(py - centreY)) / kDegrees;
    if (b < 0)
        b += 360.0;
    return static_cast<int32_t>(b) % 360;
}

double FreqBearingWindow::DistanceAt(int32_t px, int32_t py) const
{
    const double dx = px - centreX, dy = py - centreY;
    return std::sqrt(dx * dx + dy * dy);
}

// Linear scale with bandTop at the rim: frequency 250 of 1000 on a radius of 200 lands at 50. The
// product is 64-bit so it cannot overflow before the division. A frequency above the band gives a
// result beyond radius, which callers have to filter.
int32_t FreqBearingWindow::RadiusOf(int32_t frequency, int32_t bandTop) const
{
    return bandTop > 0 ? static_cast<int32_t>(static_cast<int64_t>(frequency) * radius / bandTop) : 0;
}

// Inverse of RadiusOf. The distance isn't limited, so a point outside the circle yields a
// frequency above bandTop.
int32_t FreqBearingWindow::FrequencyOf(double distance, int32_t bandTop) const
{
    return radius > 0 ? static_cast<int32_t>(distance * bandTop / radius) : 0;
}

// Merges the lines at the bearing cursor from all narrowband mounts, not just the one plotted. A
// bin packs frequency * 100 + level, so 30042 is frequency 300 at level 42.
std::vector<int32_t> FreqBearingWindow::CollectLines()
{
    // Cleared before the early return, so the count agrees with the empty list handed back.
    lineCount = 0;
    std::vector<int32_t> lines;
    if (!model || model->bearingCursor < 0 || radius <= 0)
        return lines;
    std::fill(lineStrength.begin(), lineStrength.end(), 0);
    for (int32_t mount : kNarrowbandMounts) {
        NarrowbandDisplayReply* v = model->FindNarrowband(mount);
        if (!v)
            continue;
        // The host fills exactly the bins it is given, so every index stays below R. As on the
        // plot, the newest row with lines at the cursor stands for the present.
        bool live = false;
        for (int32_t back = 0; back <= kRowsLookedBack && !live; ++back) {
            // The scale is fixed at 2000 instead of the displayed band, so switching bands leaves
            // the collected lines alone. TakeRows fills m_heldLines with the same scale and
            // length, which is what lets them be copied in here.
            v->RenderLevelsAndFrequencies(model->bearingCursor, back, 2000.0, lineBins.data(), radius);
            live = std::any_of(lineBins.begin(), lineBins.begin() + radius, [](int32_t b) { return b % 100 > 7; });
        }
        // Held lines replace the bins only for the view they were taken from. Otherwise the bins
        // keep the last row tried, whose levels are all 7 or less, and the loop below adds nothing
        // from it.
        if (!live && v == m_heldFor && !m_heldLines.empty() && GameTime() - m_heldTime <= kHoldSeconds) {
            const int32_t* held = m_heldLines.data() + static_cast<size_t>(((model->bearingCursor % 360) + 360) % 360) * radius;
            std::copy(held, held + radius, lineBins.begin());
        }
        for (int32_t j = 0; j < radius; ++j) {
            const int32_t value = lineBins[static_cast<size_t>(j)];
            // A line without a frequency tells nothing about the platform.
            if (value % 100 <= 7 || value / 100 <= 0)
                continue;
            // Despite the names, what is kept is a frequency, not a level: if two mounts fill one
            // bin, the higher frequency stays. The count goes up only on a bin's first entry, so
            // it matches the size of the returned list.
            int32_t& strongest = lineStrength[static_cast<size_t>(j)];
            if (strongest == 0)
                ++lineCount;
            strongest = std::max(strongest, value / 100);
        }
    }
    for (int32_t f : lineStrength)
        if (f > 0)
            lines.push_back(f);
    return lines;
}

// Matches trackers on the selected mount against the two cursors, so the cursors must be set
// first. The first match in list order wins, not the nearest. Without a match, selectedTracker
// keeps its former value.
void FreqBearingWindow::PickTracker()
{
    grabbed = -1;
    pickedText = "---";
    if (model) {
        int32_t n = 0;
        SensorTracker** trackers = model->SelectedTrackers(&n);
        // One fiftieth of the band: a band top of 1000 accepts trackers up to 20 away in
        // frequency.
        const int32_t tolerance = model->BandTop() / 50;
        for (int32_t i = 0; trackers && i < n; ++i) {
            const SensorTracker* t = trackers[i];
            if (!NarrowbandSonar::TrackerOn(t, model->Mount()))
                continue;
            // Cutting to whole degrees widens the limits below: 9.9 degrees off still selects, and
            // 1.9 still counts as 1 for grabbing.
            const int32_t angle = static_cast<int32_t>(std::fabs(PlotAngleDiff(t->TrackBearing, model->bearingCursor)));
            const int32_t df = std::abs(t->TrackFrequency - model->frequencyCursor);
            if (angle > 9 || df > tolerance)
                continue;
            pickedText = TrackerDesignation(*t, model->contacts);
            model->selectedTracker = i;
            // Selecting is generous, grabbing is strict: only a tracker practically under the
            // cursor can be dragged by the mouse.
            if (angle <= 1 && df < 4)
                grabbed = i;
            break;
        }
        // Sent without a match too, so the read-out shows the dashes. The pointer refers to the
        // buffer of the member pickedText, which outlives this call but may change at the next
        // assignment.
        if (model->host.applyNow)
            model->host.applyNow(SonarSetting(kTrackerReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(pickedText.c_str())));
    }
}

// Clock for the hold times, taken from the sweep reply. It is 0.0 while there is no reply or no
// time in it.
double FreqBearingWindow::GameTime() const
{
    const PassiveDisplayReply* sweep = model ? model->FindSweep() : nullptr;
    return sweep && sweep->gameTime ? *sweep->gameTime : 0.0;
}

// Returns whether m_levels holds a picture to draw. A scan renders 360 bearings for each row
// tried, too much to repeat on each redraw, so the result is kept in m_levels and m_taken.
bool FreqBearingWindow::TakeNewestLines(NarrowbandDisplayReply& view, int32_t bandTop)
{
    // The rows only change when the analysis moves on a row: until then the last scan stands.
    const int32_t newest = view.previous ? *view.previous : -1;
    // The band top belongs to the key because the distances in m_levels are computed from it.
    if (&view != m_takenFor || newest != m_takenRow || bandTop != m_takenTop) {
        m_takenFor = &view;
        m_takenRow = newest;
        m_takenTop = bandTop;
        // TakeRows must come first: it clears m_levels, and when it finds no lines TakeHeld fills
        // it again from the last good picture.
        m_rowsHold = TakeRows(view, bandTop);
        m_taken = m_rowsHold || TakeHeld(view, bandTop);
        return m_taken;
    }
    if (GameTime() - m_heldTime <= kHoldSeconds)
        return m_taken;
    // The hold ran out: rows with lines are taken again as they stand (the picture is
    // m_held), rows without them no longer show the held picture.
    if (m_rowsHold)
        m_heldTime = GameTime();
    // Renewing m_heldTime just above also prolongs the time in which CollectLines may use
    // m_heldLines.
    m_taken = m_rowsHold;
    return m_taken;
}

bool FreqBearingWindow::TakeHeld(const NarrowbandDisplayReply& view, int32_t bandTop)
{
    // The view and band must match, since a picture from another array or scale would put its
    // lines in the wrong places.
    if (m_heldFor == &view && m_heldTop == bandTop && !m_held.empty() && GameTime() - m_heldTime <= kHoldSeconds) {
        m_levels = m_held;
        return true;
    }
    return false;
}

bool FreqBearingWindow::TakeRows(NarrowbandDisplayReply& view, int32_t bandTop)
{
    const int32_t R = radius;
    // One run of R cells per bearing, indexed m * R + r, with 0 meaning no line.
    m_levels.assign(static_cast<size_t>(360) * R, 0);
    // The analysis holds a contact's lines only in the rows of the array's passes: the newest
    // row that holds lines stands for the present, and a picture taken stays up to kHoldSeconds.
    std::vector<int32_t> bins(static_cast<size_t>(R));
    for (int32_t back = 0; back <= kRowsLookedBack; ++back) {
        bool any = false;
        for (int32_t m = 0; m < 360; ++m) {
            // Each line with its own frequency, so it stands at its exact distance.
            view.RenderLevelsAndFrequencies(m, back, bandTop, bins.data(), R);
            for (int32_t i = 0; i < R; ++i) {
                const int32_t level = bins[static_cast<size_t>(i)] % 100, f = bins[static_cast<size_t>(i)] / 100;
                const int32_t r = RadiusOf(f, bandTop);
                // Dropping r >= R is what keeps a line above the band from spilling into the cells
                // of the next bearing, or past the end at bearing 359.
                if (level <= 0 || f <= 0 || r >= R)
                    continue;
                uint8_t& cell = m_levels[static_cast<size_t>(m) * R + r];
                // Several bins can fall on the same distance; the strongest level stays.
                cell = std::max<uint8_t>(cell, static_cast<uint8_t>(level));
                any = true;
            }
        }
        // A row without lines has written nothing, so m_levels is still all zero for the next
        // older row.
        if (!any)
            continue;
        // Picture, time, view and band describe one scan and have to change together, as TakeHeld
        // judges the picture by the other three.
        m_held = m_levels;
        m_heldTime = GameTime();
        m_heldFor = &view;
        m_heldTop = bandTop;
        // The frequencies of the same row, for the classification at any bearing.
        m_heldLines.assign(static_cast<size_t>(360) * R, 0);
        // All bearings are stored, not just the cursor's, so the cursor can move during the hold
        // and CollectLines still finds its lines.
        for (int32_t m = 0; m < 360; ++m)
            view.RenderLevelsAndFrequencies(m, back, 2000.0, m_heldLines.data() + static_cast<size_t>(m) * R, R);
        return true;
    }
    return false;
}

void FreqBearingWindow::DrawText(GxImage3* image, int32_t x, int32_t y, const char* text)
{
    auto draw = reinterpret_cast<DLLServiceDrawText>(HostServiceSlot(DLLSERVICE_DRAWTEXT));
    if (draw && text)
        draw(model ? model->font : nullptr, image, x, y, text, static_cast<int32_t>(std::strlen(text)));
}

int32_t FreqBearingWindow::TextSize(const char* text, int32_t* height)
{
    auto measure = reinterpret_cast<DLLServiceMeasureText>(HostServiceSlot(DLLSERVICE_MEASURETEXT));
    // Fallback size for when the host offers no measuring service or there is no text.
    int32_t size[2] = {8, 10};
    if (measure && text)
        measure(model ? model->font : nullptr, text, static_cast<int32_t>(std::strlen(text)), size);
    *height = size[1];
    return size[0];
}

void FreqBearingWindow::DrawWindow(GxImage3* target)
{
    GxImage3* image = GetClippingImage(target);
    // Leaves before PushDrawState, so the push and pop below stay paired.
    if (!layer || !image || !model)
        return;
    const int32_t w = std::min(width, image->width), h = std::min(height, image->height);
    // The copy works in 16-bit pixels, so other depths are left untouched.
    if (image->pixels && image->bitsPerPixel == 16 && w > 0 && h > 0) {
        // The station bitmap under the plot, kept from the first draw.
        const size_t row = static_cast<size_t>(w);
        // The first draw saves the bare bitmap; later draws put it back, which wipes the previous
        // lines, letters and cursor. It must therefore happen before anything is drawn.
        const bool take = m_background.empty();
        if (take)
            m_background.resize(row * static_cast<size_t>(h));
        for (int32_t y = 0; y < h && static_cast<size_t>(y + 1) * row <= m_background.size(); ++y) {
            auto* line = reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch);
            if (take)
                std::memcpy(m_background.data() + static_cast<size_t>(y) * row, line, row * sizeof(uint16_t));
            else
                std::memcpy(line, m_background.data() + static_cast<size_t>(y) * row, row * sizeof(uint16_t));
        }
    }
    const uint32_t text = model->textColour;
    const int32_t top = model->BandTop(), R = radius;
    layer->PushDrawState();
    if (auto textColour = reinterpret_cast<DLLServiceSetTextColor>(HostServiceSlot(DLLSERVICE_SETTEXTCOLOR)))
        textColour(model->font, text);
    layer->SetForegroundColor(text);
    layer->SetPenWidth(1);
    int32_t n = 0;
    SensorTracker** trackers = model->SelectedTrackers(&n);
    for (int32_t i = 0; trackers && i < n; ++i) {
        const SensorTracker* t = trackers[i];
        if (!NarrowbandSonar::TrackerOn(t, model->Mount()) || t->TrackFrequency > top)
            continue;
        const char letter[2] = {TrackerLetter(*t), 0};
        int32_t lh = 0;
        const int32_t lw = TextSize(letter, &lh);
        const PlotPoint p = PointOf(static_cast<int32_t>(t->TrackBearing), RadiusOf(t->TrackFrequency, top));
        // Outside the point, away from the centre line.
        DrawText(image, p.x - lw / 2, p.y > centreY ? p.y + 5 : p.y - lh - 5, letter);
    }
    if (NarrowbandDisplayReply* view = model->FindNarrowband(model->Mount()); view && R > 0 && TakeNewestLines(*view, top)) {
        // The colour has red in the lowest byte, then green, then blue.
        const uint32_t red = text & 0xFF, green = (text >> 8) & 0xFF, blue = (text >> 16) & 0xFF;
        layer->SetPenWidth(2);
        for (int32_t m = 0; m < 360; ++m)
            for (int32_t i = 0; i < R; ++i) {
                const uint32_t u = m_levels[static_cast<size_t>(m) * R + i];
                if (u == 0)
                    continue;
                // Green and blue are scaled by the level as a percentage: level 50 turns a green
                // of 200 into 100, so weaker lines look darker.
                layer->SetForegroundColor(((u + red - 100) & 0xFF) | ((u * green / 100) << 8) | ((u * blue / 100) << 16));
                const PlotPoint p = PointOf(m, i);
                layer->DrawPoint(image, p.x, p.y);
            }
    }
    const int32_t c = model->bearingCursor;
    layer->SetForegroundColor(text);
    layer->SetPenWidth(2);
    // Four spokes, at 5 and 15 degrees on each side of the cursor. The bearing itself stays
    // uncovered.
    for (int32_t spread : {5, 15})
        for (int32_t side : {-1, 1}) {
            // Near north the sum leaves the circle: cursor 3 minus 15 is -12, wrapped to 348.
            const PlotPoint p = PointOf(Wrap360(c + side * spread), R - 2);
            layer->DrawLine(image, centreX, centreY, p.x, p.y);
        }
    layer->SetPenWidth(5);
    // Thick arc just inside the rim joining the outer spokes, one point per degree.
    for (int32_t b = c - 15; b < c + 15; ++b) {
        const PlotPoint p = PointOf(Wrap360(b), R - 2);
        layer->DrawPoint(image, p.x, p.y);
    }
    // The selected profile is asked for only when the classifier has candidates.
    if (const ProfileRecord* profile = model->classifier.Count() > 0 ? model->classifier.SelectedProfile() : nullptr) {
        layer->SetForegroundColor(0x000064FA);
        layer->SetPenWidth(2);
        for (int16_t f : profile->thresholds) {
            if (f <= 0 || f > top)
                continue;
            const int32_t r = RadiusOf(f, top);
            for (int32_t b = c - 15; b < c + 15; ++b) {
                // Leaves a gap between the inner spokes, so the tonal marks flank the received
                // lines at the cursor instead of covering them.
                if (b >= c - 5 && b < c + 5)
                    continue;
                const PlotPoint p = PointOf(Wrap360(b), r);
                layer->DrawPoint(image, p.x, p.y);
            }
        }
    }
    layer->PopDrawState();
}

void FreqBearingWindow::loadMemObjects()
{
    // The test prevents a second timer if loading happens twice; unloadMemObjects resets the
    // pointer so that a later load starts one again.
    if (!timer)
        timer = AddTimer(this, kTimerId, 500);
}

void FreqBearingWindow::unloadMemObjects()
{
    RemoveTimer(timer);
    timer = nullptr;
}

int32_t FreqBearingWindow::WMTimer(TimerInfo*, _Action**, int32_t*)
{
    // The tick only asks for a redraw; DrawWindow then looks for a new analysis row itself.
    InvalidateThisWin();
    return 0;
}

// Uses model unchecked, so callers test it first.
int32_t FreqBearingWindow::CursorsFromPoint(GxPoint p)
{
    model->SetFrequencyCursor(FrequencyOf(DistanceAt(p.x, p.y), model->BandTop()));
    model->SetBearingCursor(BearingAt(p.x, p.y));
    return 0;
}

int32_t FreqBearingWindow::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    if (!model)
        return 0;
    // Following stays off during the press and is decided again in WMLButtonUp.
    model->follow = false;
    model->CommitClassification();
    pressed = true;
    // The cursors must move before PickTracker, which compares the trackers with them.
    CursorsFromPoint(p);
    model->FollowDetection();
    PickTracker();
    InvalidateThisWin();
    return 0;
}

int32_t FreqBearingWindow::WMMouseMove(GxPoint p, _Action**, int32_t*)
{
    if (!pressed || !model)
        return 0;
    model->follow = false;
    // Keeps a drag within the plot's width; y is passed on as it comes.
    p.x = std::clamp(p.x, 0, 2 * radius);
    CursorsFromPoint(p);
    // A grabbed tracker stays in hand however far it is dragged from where it was.
    if (grabbed < 0)
        PickTracker();
    model->FollowDetection();
    InvalidateThisWin();
    return 0;
}

// Sends the grabbed tracker to a frequency and returns the number of actions added, 0 or 1. An
// order with code 0 means there is nothing to send.
int32_t FreqBearingWindow::Order(int32_t frequency, _Action** actions, int32_t* count)
{
    _Action order = model->TrackerOrder(grabbed, frequency);
    if (order.code == 0)
        return 0;
    if (AppendActions({order}, actions, count) == 1)
        return 1;
    // The list did not take the action, so its data still belongs to this method and would leak if
    // not freed.
    HostFree(reinterpret_cast<void*>(order.data));
    return 0;
}

int32_t FreqBearingWindow::WMLButtonUp(GxPoint, _Action** actions, int32_t* count)
{
    int32_t added = 0;
    if (pressed && model) {
        model->Rebuild();
        model->follow = model->trackerFound;
        if (grabbed >= 0) {
            // Order reads grabbed, so it has to run before the reset below.
            added = Order(model->frequencyCursor, actions, count);
            model->trackerShown = true;
        }
    }
    pressed = false;
    grabbed = -1;
    return added;
}

int32_t FreqBearingWindow::WMMouseEnter(DLLBaseWindow* left, GxPoint screen, _Action** actions, int32_t* count)
{
    // Clears any drag left over from before, so moving in without a press doesn't shift the
    // cursors.
    pressed = false;
    grabbed = -1;
    return DLLBaseWindow::WMMouseEnter(left, screen, actions, count);
}

int32_t FreqBearingWindow::WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count)
{
    int32_t added = 0;
    // Dragged off the plot: above every band, so the tracker leaves the display.
    if (pressed && grabbed >= 0 && model)
        added = Order(3000, actions, count);
    pressed = false;
    grabbed = -1;
    // The base class may append actions of its own, so both counts are added for the caller.
    return added + DLLBaseWindow::WMMouseLeave(entered, actions, count);
}
