// The radar scope, its phosphor and the operator's reports.
#include "stations/Radar/RadarSweepWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr double kRadarDegrees = 57.29577951307855;
constexpr const char* kRadarReportFallback = "Radar contact %c bearing %03d range %d";

_Action* AddRadarAction(_Action** actions, int32_t* count, int32_t code, int32_t target = 0, intptr_t value = 0, intptr_t data = 0)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->data = data;
    }
    return a;
}

// A button or light setting (code 140, kind 2).
_Action* AddRadarSetting(_Action** actions, int32_t* count, int32_t target, intptr_t value)
{
    _Action* a = AddRadarAction(actions, count, DLLACTION_WIDGETSETTING, target, value);
    if (a)
        a->operation = 2;
    return a;
}

// One conversion of the report format: 'c', 'd' or 0 for one this formatter does not take.
char RadarConversion(const char*& p, int32_t* width)
{
    *width = 0;
    if (*p == 'c') {
        ++p;
        return 'c';
    }
    if (*p == '0') {
        ++p;
        if (*p < '1' || *p > '9')
            return 0;
        while (*p >= '0' && *p <= '9' && *width < 20)
            *width = *width * 10 + (*p++ - '0');
        if (*p >= '0' && *p <= '9')
            return 0;
    }
    if (*p == 'd') {
        ++p;
        return 'd';
    }
    return 0;
}

bool RadarFormatFits(const char* format)
{
    if (!format)
        return false;
    const char wanted[3] = {'c', 'd', 'd'};
    int32_t n = 0;
    for (const char* p = format; *p;) {
        if (*p++ != '%')
            continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        int32_t width = 0;
        const char kind = RadarConversion(p, &width);
        if (n >= 3 || kind != wanted[n])
            return false;
        ++n;
    }
    return n == 3;
}

} // namespace

double BearingOfOffset(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    double b = std::atan2(dx, dy) * kRadarDegrees;
    if (b < 0)
        b += 360;
    return b >= 360 ? 0 : b;
}

void FormatRadarReport(const char* format, char letter, int32_t bearing, int32_t range, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    const char* f = RadarFormatFits(format) ? format : kRadarReportFallback;
    size_t used = 0;
    int32_t n = 0;
    auto put = [&](const char* s) {
        while (*s && used + 1 < size)
            out[used++] = *s++;
    };
    for (const char* p = f; *p;) {
        if (*p != '%') {
            const char one[2] = {*p++, 0};
            put(one);
            continue;
        }
        ++p;
        if (*p == '%') {
            ++p;
            put("%");
            continue;
        }
        int32_t width = 0;
        const char kind = RadarConversion(p, &width);
        char field[48];
        if (kind == 'c')
            std::snprintf(field, sizeof field, "%c", letter);
        else
            std::snprintf(field, sizeof field, "%0*d", width, n == 1 ? bearing : range);
        put(field);
        ++n;
    }
    out[used] = 0;
}

uint16_t PackRadarColour(uint32_t bgr, bool is565)
{
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    if (is565)
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

uint32_t UnpackRadarColour(uint16_t p, bool is565)
{
    uint32_t r, g, b;
    if (is565) {
        r = (p >> 11) & 0x1F;
        g = (p >> 5) & 0x3F;
        b = p & 0x1F;
        g = (g << 2) | (g >> 4);
    } else {
        r = (p >> 10) & 0x1F;
        g = (p >> 5) & 0x1F;
        b = p & 0x1F;
        g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return r | (g << 8) | (b << 16);
}

void PhosphorImage::Create(int32_t width, int32_t height, const uint16_t* background, bool is565, uint32_t trace, uint32_t back)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_565 = is565;
    const size_t n = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    m_background.assign(n, 0);
    if (background && n)
        std::memcpy(m_background.data(), background, n * sizeof(uint16_t));
    if (back == 0 && n)
        back = UnpackRadarColour(m_background[static_cast<size_t>(m_height / 2) * static_cast<size_t>(m_width) + static_cast<size_t>(m_width / 2)], is565);
    m_cells.assign(n, 0);
    levels = std::clamp(levels, 3, 256);
    m_colours[0] = 0;
    m_colours[1] = back;
    for (int32_t i = 2; i < 256; ++i) {
        const double q = static_cast<double>(levels - i + 1) / levels;
        const double k = i < levels ? q * q : 0.0;
        uint32_t c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double from = (back >> shift) & 0xFF, to = (trace >> shift) & 0xFF;
            c |= static_cast<uint32_t>(std::clamp(from + (1 - k) * (to - from), 0.0, 255.0)) << shift;
        }
        m_colours[i] = c;
    }
    for (int32_t i = 0; i < 256; ++i)
        m_packed[i] = PackRadarColour(m_colours[i], m_565);
}

uint8_t PhosphorImage::At(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void PhosphorImage::Plot(int32_t x, int32_t y, double v)
{
    if (!(v > 0))
        return;
    v = std::min(v, 100.0);
    const double e = std::trunc((levels - 1) / (100.0 / v) * brightness);
    // The row above the point, as the scope has always drawn it; clipped to the image.
    const int32_t row = y - 1;
    if (x < 0 || row < 0 || x >= m_width || row >= m_height || !(e > 0))
        return;
    uint8_t& cell = m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    const int32_t level = static_cast<int32_t>(std::min(e, static_cast<double>(levels - 1)));
    if (level > cell)
        cell = static_cast<uint8_t>(level);
}

void PhosphorImage::SetBrightness(double now, double sampleTime)
{
    brightness = std::clamp((20 - (now - sampleTime)) / 20, 0.0, 1.0);
}

void PhosphorImage::Decay(double now)
{
    const double s = (now - lastDecay) / decayPeriod * levels + remainder;
    lastDecay = now;
    if (s >= 1) {
        FadeStep(static_cast<int32_t>(std::min(s, 1e6)));
        remainder = s - std::trunc(s);
    } else {
        remainder = std::max(0.0, s);
    }
}

void PhosphorImage::FadeStep(int32_t n)
{
    for (uint8_t& c : m_cells) {
        if (c > n)
            c = static_cast<uint8_t>(c - n);
        else if (c != 0)
            c = 1;
    }
}

void PhosphorImage::Blit(uint8_t* pixels, uint32_t pitch, int32_t width, int32_t height) const
{
    if (!pixels)
        return;
    const int32_t w = std::min(width, m_width), h = std::min(height, m_height);
    for (int32_t y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint16_t*>(pixels + static_cast<size_t>(y) * pitch);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(m_width);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t c = m_cells[row + static_cast<size_t>(x)];
            line[x] = c ? m_packed[c] : m_background[row + static_cast<size_t>(x)];
        }
    }
}

RadarSweepWindow::RadarSweepWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer, RadarState& s)
    : DLLBaseWindow(parent, "RadarSweep", x, y, w, h, layer, 0), state(s), cx(w / 2), cy(h / 2)
{
    alwaysTimer = AddTimer(this, kAlwaysTimer, 100);
}

RadarSweepWindow::~RadarSweepWindow()
{
    RemoveTimer(refreshTimer);
    RemoveTimer(alwaysTimer);
    refreshTimer = alwaysTimer = nullptr;
    if (state.window == this)
        state.window = nullptr;
}

void RadarSweepWindow::loadMemObjects()
{
    double moving = 0;
    if (switched && !readyLight && state.mast && state.mast->GetState(Now(), &moving) != 2 && moving == 0)
        readyLight = true;
    switched = false;
    if (!refreshTimer)
        refreshTimer = AddTimer(this, kRefreshTimer, 100);
}

void RadarSweepWindow::unloadMemObjects()
{
    RemoveTimer(refreshTimer);
    refreshTimer = nullptr;
}

int32_t RadarSweepWindow::SweepIndex() const
{
    const RotatingDisplayReply* s = state.sweep;
    if (!s || !s->rows || !s->previous || !s->rowCount)
        return -1;
    const int32_t n = *s->rowCount, i = *s->previous;
    return n > 0 && i >= 0 && i < n ? i : -1;
}

void RadarSweepWindow::AdoptSweep()
{
    const int32_t i = SweepIndex();
    phosphor.lastPlotted = i;
    phosphor.lastDecay = Now();
    if (i >= 0 && state.sweep->rows[i].beamBearing >= 0)
        sweepBearing = state.sweep->rows[i].beamBearing;
}

void RadarSweepWindow::CaptureBackground(GxImage3* image)
{
    // The layer knows the display's pixel format: pure green packs differently in 565 and 555.
    if (GxImage3* probe = layer->CreateImage(1, 1, 16, 1, nullptr)) {
        if (probe->pixels) {
            layer->PushDrawState();
            layer->SetForegroundColor(0x00FF00);
            layer->DrawPoint(probe, 0, 0);
            layer->PopDrawState();
            uint16_t green = 0;
            std::memcpy(&green, probe->pixels, sizeof green);
            m_is565 = green == 0x07E0;
        }
        layer->FreeImage(probe);
    }
    std::vector<uint16_t> copy(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height && y < image->height; ++y) {
        const auto* line = reinterpret_cast<const uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch);
        std::memcpy(copy.data() + static_cast<size_t>(y) * static_cast<size_t>(width), line,
                    static_cast<size_t>(std::min(width, image->width)) * sizeof(uint16_t));
    }
    phosphor.levels = 128;
    phosphor.Create(width, height, copy.data(), m_is565, RadarState::kTraceColour);
    AdoptSweep();
}

void RadarSweepWindow::DrawWindow(GxImage3* target)
{
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image || !image->pixels || image->bitsPerPixel != 16)
        return;
    if (!phosphor.Exists())
        CaptureBackground(image);
    phosphor.Blit(image->pixels, image->pitch, image->width, image->height);
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetForegroundColor(RadarState::kTraceColour);
    const int32_t range = state.Range(), spacing = state.RingSpacing();
    if (state.ringsShown)
        for (int32_t i = 1; i <= range / spacing; ++i)
            layer->DrawCircle(image, cx, cy, static_cast<int32_t>(static_cast<int64_t>(spacing) * cx * i / range) - 1);
    const double d = static_cast<double>(cx) * cursorRange / range, b = cursorBearing / kRadarDegrees;
    const int32_t px = cx + static_cast<int32_t>(d * std::sin(b)), py = cy - static_cast<int32_t>(d * std::cos(b));
    layer->DrawCircle(image, px, py, 5);
    const int32_t e = static_cast<int32_t>(5 * std::sin(b)), f = static_cast<int32_t>(5 * std::cos(b));
    layer->DrawLine(image, cx, cy, px - e, py + f);
    layer->DrawLine(image, cx + static_cast<int32_t>(cx * std::sin(b)), cy - static_cast<int32_t>(cy * std::cos(b)), px + e, py - f);
    layer->PopDrawState();
}

void RadarSweepWindow::UpdateSweep()
{
    currentTime = Now();
    if (!phosphor.Exists())
        return;
    double moving = 0;
    const bool upAndStill = state.mast && state.mast->GetState(currentTime, &moving) == 1 && moving == 0;
    if (!upAndStill && !sweepForced)
        return;
    const int32_t current = SweepIndex();
    if (current < 0) {
        phosphor.Decay(currentTime);
        return;
    }
    const RotatingDisplayReply& s = *state.sweep;
    if (firstSweep)
        sweepBearing = s.rows[current].beamBearing;
    if (sweepForced) {
        phosphor.Decay(currentTime);
        return;
    }
    const int32_t n = *s.rowCount;
    for (int32_t i = phosphor.lastPlotted; i != current;) {
        i = i + 1 >= n || i < 0 ? 0 : i + 1;
        const RangeRow& row = s.rows[i];
        if (!(row.beamBearing >= 0))
            continue;
        phosphor.SetBrightness(currentTime, row.time);
        const double b = row.beamBearing / kRadarDegrees, sn = std::sin(b), cs = std::cos(b);
        const int32_t cells = static_cast<int32_t>(row.bins.size());
        for (int32_t k = 0; k < cells; ++k) {
            // A cell per pixel of radius, whatever number of cells the sweep keeps.
            const double r = static_cast<double>(k) * cx / cells;
            const int32_t x = cx + static_cast<int32_t>(r * sn), y = cy - static_cast<int32_t>(r * cs);
            const double v = row.bins[static_cast<size_t>(k)];
            phosphor.Plot(x, y, v);
            if (k + 1 < cells) {
                phosphor.Plot(x - 1, y - 1, v);
                phosphor.Plot(x + 1, y - 1, v);
                phosphor.Plot(x - 1, y + 1, v);
                phosphor.Plot(x + 1, y + 1, v);
            }
        }
    }
    phosphor.lastPlotted = current;
    sweepBearing = s.rows[current].beamBearing;
    firstSweep = false;
    phosphor.Decay(currentTime);
}

int32_t RadarSweepWindow::WMMouseMove(GxPoint p, _Action** actions, int32_t* count)
{
    const double now = Now();
    if ((state.CrewOn() && !markMode) || !pick)
        return 0;
    if (now == lastMouseTime && !markMode)
        return 0;
    lastMouseTime = now;
    const double dx = p.x - cx, dy = -(p.y - cy), dist = std::sqrt(dx * dx + dy * dy);
    if (dist > cx + 2)
        return 0;
    cursorRange = static_cast<int32_t>(std::trunc(std::min(dist, static_cast<double>(cx)))) * state.Range() / std::max(cx, 1);
    cursorBearing = static_cast<int32_t>(BearingOfOffset(dx, dy));
    int32_t added = 0;
    for (auto [target, value] : {std::pair{13513, &cursorBearing}, std::pair{13512, &cursorRange}})
        if (_Action* a = AddRadarAction(actions, count, DLLACTION_WIDGETSETTING, target)) {
            a->operation = 2;
            a->pointer = reinterpret_cast<intptr_t>(value);
            ++added;
        }
    InvalidateThisWin();
    return added;
}

int32_t RadarSweepWindow::WMLButtonDown(GxPoint, _Action**, int32_t*)
{
    if (!state.CrewOn())
        pick = true;
    return 0;
}

int32_t RadarSweepWindow::WMLButtonUp(GxPoint p, _Action** actions, int32_t* count)
{
    if (state.CrewOn())
        return 0;
    lastMouseTime = -1;
    const int32_t added = WMMouseMove(p, actions, count);
    pick = false;
    return added;
}

int32_t RadarSweepWindow::ToggleMast(_Action** actions, int32_t* count)
{
    if (!state.togglePending)
        return 0;
    state.togglePending = false;
    const double now = Now();
    const int32_t mastState = state.mast ? state.mast->GetState(now, nullptr) : 2;
    if (mastState == 2 || unavailable) {
        if (auto voice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE)))
            voice(4, 30, -1, -1);
        return 0;
    }
    const bool up = mastState == 1;
    AddRadarAction(actions, count, up ? 13503 : 13500, 0, RadarState::kMount);
    state.mast->Order(now, up ? 1 : 2, 0);
    if (shown) {
        auto play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
        auto release = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE));
        if (state.mastSound && release)
            release(state.mastSound);
        state.mastSound = 0;
        if (play) {
            play("RADAR_MAST_Stop.wav", 0, 0, 1, nullptr, 0, 1);
            state.mastSound = play("RADAR_MAST_GO.wav", 1, 1, 1, nullptr, 0, 1);
        }
    }
    return 1;
}

int32_t RadarSweepWindow::AutoReport(_Action** actions, int32_t* count)
{
    if (!state.sweep || !state.sweep->contacts || !state.config)
        return 0;
    const double a = state.config->RadarCrewParam() * 0.01;
    if (!(a > 0))
        return 0;
    const double now = Now();
    const double rate = state.sweep->rotationRate ? *state.sweep->rotationRate : 0.0;
    // The sector swept in the last 20 s of rotation, behind the sweep bearing.
    const double sector = std::clamp(rate * 20 * 360, 1.0, 360.0);
    double centre = std::fmod(sweepBearing - sector / 2 + 15 + 720, 360);
    SensorContact* c = state.sweep->contacts->FindBest(centre, 0, 0, 0, static_cast<int32_t>(std::ceil(sector / 2)), 0);
    if (!c)
        return 0;
    const double strength = std::min<double>(c->Level, 100);
    if (!(a * strength > 0))
        return 0;
    const double age = std::trunc(now - c->FirstSeen);
    if (age <= 0 || age < 15 * std::round(1 / (a * strength * 0.01)))
        return 0;
    auto it = lastReportTime.find(c->ContactId);
    if (it == lastReportTime.end())
        it = lastReportTime.emplace(c->ContactId, now).first;
    if (!(now - it->second > 60 / a))
        return 0;
    const int32_t before = *count;
    if (shown) {
        markMode = pick = true;
        const double d = static_cast<double>(cx) * std::min(c->Range, static_cast<double>(state.Range())) / state.Range();
        const double b = c->Bearing / kRadarDegrees;
        WMMouseMove(GxPoint{cx + static_cast<int32_t>(d * std::sin(b)), cy - static_cast<int32_t>(d * std::cos(b))}, actions, count);
        markMode = pick = false;
    }
    it->second = now;
    state.lastReported = c->ContactId;
    AddRadarAction(actions, count, 13501, 0, RadarState::kMount, c->ContactId);
    AddRadarSetting(actions, count, 13501, 1);
    auto sub = HostSubText();
    const char letter = c->TrackSlot >= 'A' && c->TrackSlot <= 'Z' ? static_cast<char>(c->TrackSlot) : 'R';
    FormatRadarReport(sub ? sub(2) : nullptr, letter, static_cast<int32_t>(std::trunc(c->Bearing)),
                      static_cast<int32_t>(std::trunc(state.RangeUnits(c->Range))), report, sizeof report);
    AddRadarAction(actions, count, 13505, 0, 0, reinterpret_cast<intptr_t>(report));
    return *count - before;
}

int32_t RadarSweepWindow::WMTimer(TimerInfo* timer, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    currentTime = Now();
    const bool repeated = currentTime == lastTimerTime;
    lastTimerTime = currentTime;
    if (!repeated)
        ToggleMast(actions, count);
    double moving = 0;
    const int32_t mastState = state.mast ? state.mast->GetState(currentTime, &moving) : 2;
    const bool isMoving = mastState != 2 && moving > 0;
    // The going sound runs while the mast moves.
    auto play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
    auto release = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE));
    if (!isMoving && state.mastSound) {
        if (release)
            release(state.mastSound);
        state.mastSound = 0;
        if (shown && play)
            play("RADAR_MAST_Stop.wav", 0, 0, 1, nullptr, 0, 1);
    }
    const bool upAndStill = mastState == 1 && !isMoving;
    if (timer && timer->id == kAlwaysTimer) {
        if (state.CrewOn() && upAndStill) {
            state.lastReported = -1;
            if (shown) {
                AddRadarSetting(actions, count, 13516, 1);
                AddRadarSetting(actions, count, 13501, 0);
                AddRadarAction(actions, count, DLLACTION_ENABLE, 13501, 0);
            }
            if (const int32_t i = SweepIndex(); i >= 0)
                sweepBearing = state.sweep->rows[i].beamBearing;
            AutoReport(actions, count);
        }
        return *count - before;
    }
    // The refresh timer.
    if (!upAndStill && wasUp)
        sweepForced = true;
    if (upAndStill) {
        sweepForced = false;
        lastMastUp = currentTime;
        if (state.mast && state.mast->GetHeight(currentTime) + state.mast->GetLength() < 0) {
            state.mast->Order(currentTime, 3, 0);
            unavailable = true;
        }
    }
    wasUp = upAndStill;
    if ((mastState == 2 || unavailable) && !readyLight) {
        readyLight = true; // only the first time
        AddRadarSetting(actions, count, 13515, 0);
    } else if (isMoving) {
        AddRadarSetting(actions, count, 13515, currentTime - std::floor(currentTime) > 0.5 ? 1 : 2);
    } else if (wasMoving) {
        if (mastState == 1)
            sweepBearing = 0;
        AddRadarSetting(actions, count, 13515, mastState == 1 ? 2 : 0);
    }
    wasMoving = isMoving;
    if (sweepForced || upAndStill)
        UpdateSweep();
    AddRadarAction(actions, count, DLLACTION_ENABLE, 13501, 1);
    InvalidateThisWin();
    return *count - before;
}
