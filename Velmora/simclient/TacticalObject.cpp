// Map symbol state shared by entities, contacts and marks.
#include "Velmora/simclient/TacticalObject.h"

#include <cstdio>
#include <cstring>

#include "Velmora/shell/ConfigFile.h"
#include "platform/Rand15.h"

namespace {
// Holds the state behind each map symbol and decides whether it shows. Making an object takes the
// next serial and a display phase from the file's shared counter and generator and enters it in
// the registry when one is set; destroying it takes it out again. For drawing, IsVisibleOnMap runs
// the filters first and then judges by map kind. A hit mark borrows the symbol cell until
// ExpireHitMark, which has to be called repeatedly, gives it back.
MapFilterMatch g_filterMatch = nullptr;
int32_t g_serials = 0;
TacticalObjectRegistry* g_registry = nullptr;
platform::Rand15 g_phaseRandom;
} // namespace

struct TacticalObjectsAside::Kept {
    int32_t serials;
    TacticalObjectRegistry* registry;
    platform::Rand15 phase;
};

// The initialiser copies the globals before the body clears the registry, so the copy still holds
// the old one.
TacticalObjectsAside::TacticalObjectsAside() : m_kept(new Kept{g_serials, g_registry, g_phaseRandom}) { g_registry = nullptr; }

// Serials handed out in between are handed out again afterwards, because the counter goes back to
// its old value.
TacticalObjectsAside::~TacticalObjectsAside()
{
    g_serials = m_kept->serials;
    g_registry = m_kept->registry;
    g_phaseRandom = m_kept->phase;
    delete m_kept;
}

TacticalObject::TacticalObject() : m_serial(++g_serials)
{
    // Scales a draw of 0 to 32767 to a phase of 0 to 0.25, the default displayInterval; 16384
    // gives about 0.125.
    displayPhase = g_phaseRandom.Next() / 32767.0 * 0.25;
    // The derived part does not exist yet, so a virtual method called from Add would give the base
    // class answer.
    if (g_registry)
        g_registry->Add(*this, m_serial);
}

TacticalObject::~TacticalObject()
{
    if (g_registry)
        g_registry->Remove(*this, m_serial);
    ClearNotes();
}

// Leaves the registry under the old serial before taking the new one, since Remove needs the
// serial the object stands under. The counter does not move, so it has to be set separately to
// stay above loaded serials.
void TacticalObject::ChangeSerial(int32_t serial)
{
    if (g_registry)
        g_registry->Remove(*this, m_serial);
    m_serial = serial;
    if (g_registry)
        g_registry->Add(*this, m_serial);
}

void SetTacticalObjectRegistry(TacticalObjectRegistry* registry) { g_registry = registry; }
TacticalObject* FindTacticalObject(int32_t serial) { return g_registry ? g_registry->Find(serial) : nullptr; }
int32_t HighestTacticalSerial() { return g_registry ? g_registry->HighestSerial() : 0; }
int32_t TacticalSerialCounter() { return g_serials; }
void SetTacticalSerialCounter(int32_t last) { g_serials = last; }
uint32_t TacticalPhaseGenerator() { return g_phaseRandom.State(); }
void SetTacticalPhaseGenerator(uint32_t state) { g_phaseRandom.Seed(state); }

void TacticalObject::SetSymbol(int32_t column, int32_t row, int32_t colour)
{
    m_symbolColumn = column;
    m_symbolRow = row;
    m_colour = colour;
}

int TacticalObject::UpdateSymbol()
{
    SetSymbol(48, 160, 3);
    // Forgets the cell saved by a hit mark, so the end of a running mark does not put an outdated
    // symbol over this one.
    m_savedColumn = m_savedRow = -1;
    return -1;
}

void TacticalObject::SetLabel(const char* text)
{
    // Cuts the text to 79 characters and the terminator; null gives an empty label.
    std::snprintf(m_label, sizeof m_label, "%s", text ? text : "");
}

void TacticalObject::SetExtraRecord(const uint8_t* bytes)
{
    if (!bytes) {
        m_extra.reset();
        return;
    }
    if (!m_extra)
        m_extra = std::make_unique<uint8_t[]>(kExtraRecordSize);
    // Reads 72 bytes whatever the caller passes. The buffer is reused, so a pointer from
    // ExtraRecord stays valid until the record is cleared.
    std::memcpy(m_extra.get(), bytes, kExtraRecordSize);
}

void TacticalObject::MarkHit()
{
    // Zero means no mark is running. Hits at 10.0 and 11.0 swap the cell once and keep the mark
    // until 12.5.
    if (m_hitMarkUntil == 0)
        SetHitSymbol(true);
    m_hitMarkUntil = GameClockTime() + kHitMarkSeconds;
}

void TacticalObject::ExpireHitMark()
{
    if (m_hitMarkUntil != 0 && m_hitMarkUntil < GameClockTime()) {
        m_hitMarkUntil = 0;
        SetHitSymbol(false);
    }
}

void TacticalObject::SetHitSymbol(bool on)
{
    // Once a mark has ended on a highlighted object, IsVisibleOnMap keeps showing it as a gone
    // platform even during later marks.
    if (!on && m_highlight)
        m_track.goneShown = 1;
    if (on) {
        // A second mark while one shows keeps the first saved cell.
        if (m_savedColumn < 0) {
            m_savedColumn = m_symbolColumn;
            m_savedRow = m_symbolRow;
        }
        m_symbolColumn = 16;
        m_symbolRow = 240;
    } else if (m_savedColumn >= 0) {
        m_symbolColumn = m_savedColumn;
        m_symbolRow = m_savedRow;
        m_savedColumn = m_savedRow = -1;
    }
}

void TacticalObject::UpdateHistory()
{
    if (!m_hasTrail)
        return;
    const int type = GetPlatformType();
    const double interval = type >= 7 && type <= 11 ? 15.0 : 120.0;
    const double now = GameClockTime();
    // A microsecond of slack: game time is a sum of frame steps.
    if (now + 1e-6 < m_nextSample)
        return;
    if (m_trail.size() >= static_cast<size_t>(kMaxTrailPoints))
        m_trail.pop_front();
    m_trail.push_back({GetX(), GetY()});
    // Counts from now and not from the time that was due: a sample due at 120 but taken at 130
    // puts the next at 250, with no burst to catch up.
    m_nextSample = now + interval;
}

void TacticalObject::ClearNotes()
{
    m_nextSample = 0;
    m_trail.clear();
    m_hasTrail = false;
}

void TacticalObject::FormatTrackNumber(int number, int type)
{
    // Bounded: a number of seven digits or more is cut, never written past the field.
    if (type == 1)
        std::snprintf(m_track.text, sizeof m_track.text, "E%d", number);
    else if (type == 7)
        std::snprintf(m_track.text, sizeof m_track.text, "V%d", number);
    else
        std::snprintf(m_track.text, sizeof m_track.text, "%d", number);
}

void SetMapFilterMatch(MapFilterMatch match) { g_filterMatch = match; }

bool TacticalObject::IsInRect(const MapRect& r) const
{
    return m_symbolColumn >= 0 && m_symbolRow >= 0 && m_symbolX >= r.left && m_symbolX <= r.right &&
           m_symbolY >= r.top && m_symbolY <= r.bottom;
}

void TacticalObject::ApplyMapFilters()
{
    m_filtered = 0;
    // Highlighted objects skip the navigation filters; only the two configuration switches can
    // hide them.
    if (IsHighlighted()) {
        if (m_mapKind != kOwnShipGone && !g_gameConfig.GetShowTheDead() && !g_gameConfig.GetShowTruth())
            m_filtered = 1;
    } else if (g_filterMatch) {
        // Alliances 0 to 3, and 4 (a contact classified friendly, which the filters take as 0).
        const int alliance = GetAlliance();
        // An alliance outside 0 to 4 passes this filter but still faces the three below.
        if (alliance >= 0 && alliance <= 4 && g_filterMatch(kFilterKindPlatforms, *this))
            m_filtered = 1;
        for (int kind : {kFilterKindText, kFilterKindRings, kFilterKindRoutes})
            if (!m_filtered && g_filterMatch(kind, *this))
                m_filtered = 1;
    }
    if (m_filtered)
        m_selected = 0;
}

bool TacticalObject::IsVisibleOnMap(const MapRect& rect, bool truthView, bool hideGone)
{
    bool visible = false;
    // This early exclusion also skips ApplyMapFilters, so the filtered and selected bytes keep
    // their earlier values.
    if (!(truthView && GetPlatformCategory() == 3 && GetPlatformType() == 3)) {
        ApplyMapFilters();
        // An object with a range circle counts as in view even when its symbol lies outside the
        // rectangle.
        const bool ownAsShip = m_rangeCircle > 0 || IsInRect(rect);
        switch (m_mapKind) {
        case kOwnShip:
        case kOwnShipGone:
            visible = ownAsShip;
            break;
        case kOwnLaunched:
            visible = !m_filtered && !IsCarried() && ownAsShip;
            break;
        case kContact:
            // A deleted contact depends on its extra record alone; the rectangle is not tested.
            if (!truthView && !m_filtered)
                visible = IsDeleted() ? m_extra != nullptr : ownAsShip;
            break;
        case kTruthPlatform:
            visible = truthView && !m_filtered && !IsCarried() && ownAsShip;
            break;
        case kPlatformGone:
            // The truth view ignores hideGone and the hit mark. Otherwise a gone platform stays
            // hidden while its mark runs, unless goneShown is set.
            if (truthView && !IsCarried())
                visible = IsInRect(rect);
            else if (!hideGone && (m_hitMarkUntil == 0 || m_track.goneShown))
                visible = !IsCarried() && IsInRect(rect);
            break;
        default:
            break;
        }
    }
    m_visible = visible ? 1 : 0;
    return visible;
}
