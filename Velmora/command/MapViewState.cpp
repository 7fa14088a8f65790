// The chart's view-state section, field by field.
#include "Velmora/command/MapViewState.h"

#include <cstring>

#include "Velmora/simclient/SaveFields.h"

namespace {

// More lines or texts than a mission could hold mean a broken section.
constexpr int32_t kMaxViewItems = 1 << 16;
constexpr int32_t kMaxViewTextBytes = 4096;

// The length counts the closing zero: "Reef" goes out as 5, its four characters and a 0, and an
// empty text as 1 and a 0.
void PutViewText(SaveOut& out, const std::string& text)
{
    out.I32(static_cast<int32_t>(text.size() + 1));
    out.Bytes(text.data(), text.size());
    out.U8(0);
}

bool GetViewText(SaveIn& in, std::string& text)
{
    const int32_t n = in.I32();
    if (!in.ok || n < 0 || n > kMaxViewTextBytes)
        return in.ok = false;
    text.assign(static_cast<size_t>(n), '\0');
    in.Bytes(text.data(), text.size());
    // Cuts the text at its first zero byte, which drops the stored terminator: five bytes read
    // become the four of "Reef". strnlen stops at the size when there is no zero.
    text.resize(strnlen(text.c_str(), text.size()));
    return in.ok;
}

bool IsViewFlag(uint8_t b) { return b <= 1; }

} // namespace

// The section carries no field names, so ReadMapViewState must take the same fields in the same
// order and widths; change both together.
void WriteMapViewState(SaveOut& out, const MapViewState& s)
{
    for (uint8_t b : {s.showLabels, s.showNames, s.showMissionLines, s.showMissionTexts})
        out.U8(b);
    out.I32(static_cast<int32_t>(s.lines.size()));
    for (const auto& l : s.lines)
        for (double v : {l.x1, l.y1, l.x2, l.y2})
            out.F64(v);
    out.I32(static_cast<int32_t>(s.texts.size()));
    for (const auto& t : s.texts) {
        PutViewText(out, t.text);
        out.F64(t.x);
        out.F64(t.y);
        out.I32(t.colour);
        out.I32(t.width);
        out.I32(t.height);
    }
    out.U8(s.followOwnShip);
    out.U8(s.infoConcealed);
    out.F64(s.centreX);
    out.F64(s.centreY);
    out.F64(s.zoom);
    out.I32(s.overlayMode);
    out.Marker();
    // A part of any other size is left out and flagged 0, because the reader takes exactly
    // kPlotViewPartBytes after a set flag.
    const bool plot = s.plotPart.size() == kPlotViewPartBytes;
    out.I16(plot ? 1 : 0);
    if (plot)
        out.Bytes(s.plotPart.data(), s.plotPart.size());
    out.Marker();
}

bool ReadMapViewState(SaveIn& in, MapViewState& s)
{
    for (uint8_t* b : {&s.showLabels, &s.showNames, &s.showMissionLines, &s.showMissionTexts})
        if (!IsViewFlag(*b = in.U8()))
            return in.ok = false;
    const int32_t lines = in.Count(kMaxViewItems);
    s.lines.clear();
    // Testing in.ok on each turn ends the loop at the first failed read instead of adding up to
    // 65536 entries of nothing.
    for (int32_t i = 0; in.ok && i < lines; ++i) {
        MapViewState::Line l;
        l.x1 = in.Finite();
        l.y1 = in.Finite();
        l.x2 = in.Finite();
        l.y2 = in.Finite();
        s.lines.push_back(l);
    }
    const int32_t texts = in.Count(kMaxViewItems);
    s.texts.clear();
    for (int32_t i = 0; in.ok && i < texts; ++i) {
        MapViewState::Text t;
        if (!GetViewText(in, t.text))
            return false;
        t.x = in.Finite();
        t.y = in.Finite();
        t.colour = in.I32();
        t.width = in.I32();
        t.height = in.I32();
        s.texts.push_back(std::move(t));
    }
    s.followOwnShip = in.U8();
    s.infoConcealed = in.U8();
    s.centreX = in.Finite();
    s.centreY = in.Finite();
    s.zoom = in.Finite();
    s.overlayMode = in.I32();
    // The marker comes last in the chain, so it is read only once the values before it hold.
    // Writing the zoom test as a negation refuses zero and negatives alike.
    if (!in.ok || !IsViewFlag(s.followOwnShip) || !IsViewFlag(s.infoConcealed) || !(s.zoom > 0) || s.overlayMode < 0 ||
        s.overlayMode > 2 || !in.Marker())
        return in.ok = false;
    s.plotPart.clear();
    if (in.Flag()) {
        s.plotPart.resize(kPlotViewPartBytes);
        in.Bytes(s.plotPart.data(), s.plotPart.size());
    }
    return in.ok && in.Marker();
}
