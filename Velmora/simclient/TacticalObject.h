// The base of everything the tactical map draws as a symbol (entities, contacts, map marks):
// symbol cell and colour, label, map kind, hit mark, position history trail, serial number, and
// the owner's scene transform with its display phase.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

class TacticalObject {
public:
    // Map kinds.
    enum : int32_t {
        kOwnShip = 0, kOwnLaunched = 1, kContact = 2, kTruthPlatform = 3, kTextMark = 4, kRangeRing = 5,
        kRouteWaypoint = 6, kOwnShipGone = 7, kPlatformGone = 8, kNotSet = 18,
    };
    static constexpr int kMaxTrailPoints = 240;
    static constexpr size_t kTrackTextSize = 8;
    static constexpr double kHitMarkSeconds = 1.5;
    static constexpr size_t kExtraRecordSize = 72;

    struct TrailPoint {
        double x, y;
    };
    struct MapRect {
        int32_t left, top, right, bottom;
    };
    // The navigation filter switches, in the order they are tested.
    enum : int32_t { kFilterKindPlatforms = 10, kFilterKindText = 4, kFilterKindRings = 5, kFilterKindRoutes = 6 };
    struct TrackBlock {
        char text[kTrackTextSize] = {};
        int32_t values[4] = {-1, -1, -1, -1};
        uint8_t engineFlag = 0; // first byte: set by the engine's entity flag message
        uint8_t goneShown = 0;  // second byte
        uint8_t playerName = 0;
    };

    TacticalObject();
    virtual ~TacticalObject();
    // A loaded object takes its saved serial (and its place in the registry).
    void ChangeSerial(int32_t serial);
    TacticalObject(const TacticalObject&) = delete;
    TacticalObject& operator=(const TacticalObject&) = delete;

    virtual int UpdateSymbol();
    virtual bool IsHighlighted() { return m_highlight != 0; }
    virtual const char* GetPlatformName() { return "Unknown"; }
    virtual const char* GetLabel() { return m_label; }
    virtual double GetSpeed() { return 0; }
    virtual double GetCourse() { return 0; }
    virtual double GetBearingFromOwnShip() { return 0; }
    virtual double GetRangeFromOwnShip() { return 0; }
    virtual int GetPlatformType() { return 0; }
    virtual uint16_t GetPlatformFlags() { return 0; }
    virtual int GetPlatformCategory() { return 13; }
    virtual double GetX() { return 0; }
    virtual double GetY() { return 0; }
    virtual double GetZ() { return 0; }
    virtual double GetPlatformLength() { return 0; }
    virtual int GetAlliance() { return 3; }
    virtual void UpdateLabel() {}
    virtual bool IsDeleted() { return false; }
    // Objects that mirror an entity another platform carries.
    virtual bool IsCarried() { return false; }

    // Whether the symbol shows in the map rectangle under the filters; kept in the visible byte.
    bool IsVisibleOnMap(const MapRect& rect, bool truthView, bool hideGone);
    // The symbol cell is set and its position inside the rectangle (edges included).
    bool IsInRect(const MapRect& rect) const;
    // Sets the filtered byte from the configuration and the navigation filters; a filtered
    // object is deselected.
    void ApplyMapFilters();
    bool Filtered() const { return m_filtered != 0; }
    void SetSymbolPosition(int32_t x, int32_t y)
    {
        m_symbolX = x;
        m_symbolY = y;
    }
    void SetRangeCircle(double radius) { m_rangeCircle = radius; }
    double RangeCircle() const { return m_rangeCircle; }
    int32_t SymbolX() const { return m_symbolX; }
    int32_t SymbolY() const { return m_symbolY; }
    // Set by the map drawing while the symbol shows.
    bool OnMap() const { return m_visible != 0; }
    void SetOnMap(bool on) { m_visible = on ? 1 : 0; }
    int32_t PickRadius() const { return m_pickRadius; }
    // The map object list's Tab cycle mark and second selection byte.
    bool Visited() const { return m_state[1] != 0; }
    void SetVisited(bool on) { m_state[1] = on ? 1 : 0; }
    void ClearSecondSelection() { m_state[0] = 0; }
    bool HasPlayerName() const { return m_track.playerName != 0; }

    // Hit mark: MarkHit shows it (or extends it) for 1.5 s of game time; ExpireHitMark ends it.
    void MarkHit();
    void ExpireHitMark();
    void SetHitSymbol(bool on);
    // One trail point per interval of game time (15 s for types 7 to 11 over 1 h, else 120 s
    // over 8 h), at most 240, the oldest reused.
    void UpdateHistory();
    void ClearNotes();
    bool HasTrail() const { return m_hasTrail; }
    // Whether the maps draw the trail (the menus' switch); saved with the object's map part.
    bool TrailShown() const { return m_trailShown != 0; }
    void SetTrailShown(bool on) { m_trailShown = on ? 1 : 0; }
    const std::deque<TrailPoint>& Trail() const { return m_trail; }
    // "E%d" for type 1, "V%d" for type 7, else "%d", cut to the track text.
    void FormatTrackNumber(int number, int type);

    int32_t MapKind() const { return m_mapKind; }
    void SetMapKind(int32_t kind) { m_mapKind = kind; }
    int32_t SymbolColumn() const { return m_symbolColumn; }
    int32_t SymbolRow() const { return m_symbolRow; }
    int32_t Colour() const { return m_colour; }
    int32_t SavedColumn() const { return m_savedColumn; }
    double HitMarkUntil() const { return m_hitMarkUntil; }
    bool Selected() const { return m_selected != 0; }
    void SetSelected(bool on) { m_selected = on ? 1 : 0; }
    void SetHighlight(bool on) { m_highlight = on ? 1 : 0; }
    const TrackBlock& Track() const { return m_track; }
    TrackBlock& MutableTrack() { return m_track; }
    int32_t Serial() const { return m_serial; }
    void SetLabel(const char* text);
    // The owner's optional 72-byte record, saved with the object; null clears it. A deleted
    // contact stays on the map exactly while it has one.
    void SetExtraRecord(const uint8_t* bytes);
    const uint8_t* ExtraRecord() const { return m_extra.get(); }

    // The owner's scene object and transform as last drawn (x, y, z, heading, pitch, roll, speed).
    int32_t sceneObject = 0;
    double sceneTransform[7] = {};
    double displayPhase = 0;
    double displayInterval = 0.25;

protected:
    friend struct EntitySaveAccess;
    void SetSymbol(int32_t column, int32_t row, int32_t colour);

    int32_t m_mapKind = kNotSet;
    uint8_t m_selected = 0;
    uint8_t m_state[2] = {};
    int32_t m_symbolX = -1, m_symbolY = -1;
    uint8_t m_visible = 0;
    int32_t m_symbolColumn = -1, m_symbolRow = -1;
    int32_t m_colour = 0;
    int32_t m_savedColumn = -1, m_savedRow = -1;
    uint8_t m_filtered = 0;
    char m_label[80] = {};
    int32_t m_pickRadius = 7;
    double m_rangeCircle = 0;
    double m_hitMarkUntil = 0;
    uint8_t m_highlight = 0;
    uint8_t m_trailShown = 0;
    double m_nextSample = 0;
    bool m_hasTrail = true;
    std::deque<TrailPoint> m_trail;
    std::unique_ptr<uint8_t[]> m_extra;
    TrackBlock m_track;
    int32_t m_serial;
};

// Where every tactical object stands under its serial while it lives: the map object list. With
// none set nothing registers.
class TacticalObjectRegistry {
public:
    virtual ~TacticalObjectRegistry() = default;
    virtual bool Add(TacticalObject& object, int32_t serial) = 0;
    // Only when that object stands under the serial.
    virtual bool Remove(TacticalObject& object, int32_t serial) = 0;
    // The object standing under the serial; null when none does.
    virtual TacticalObject* Find(int32_t serial) const = 0;
    // The highest serial an object stands under; 0 when none does.
    virtual int32_t HighestSerial() const = 0;
};
void SetTacticalObjectRegistry(TacticalObjectRegistry* registry);
// The object the registry holds under the serial (null without a registry).
TacticalObject* FindTacticalObject(int32_t serial);
// The highest serial an object of the registry stands under (0 without a registry or objects).
int32_t HighestTacticalSerial();
// The serial counter: the last serial handed out. A saved counter above the limit is refused,
// so that handing out the next serial never overflows.
inline constexpr int32_t kMaxTacticalSerial = 1 << 30;
int32_t TacticalSerialCounter();
void SetTacticalSerialCounter(int32_t last);
// The generator of the objects' first display phases (a saved game keeps it).
uint32_t TacticalPhaseGenerator();
void SetTacticalPhaseGenerator(uint32_t state);
// While one lives, objects made (and gone again) within it leave the game's objects as they
// were: no registry, and the serial counter and the display phases' generator come back after
// it. A saved game's sections are read aside so.
class TacticalObjectsAside {
public:
    TacticalObjectsAside();
    ~TacticalObjectsAside();
    TacticalObjectsAside(const TacticalObjectsAside&) = delete;
    TacticalObjectsAside& operator=(const TacticalObjectsAside&) = delete;

private:
    struct Kept;
    Kept* m_kept;
};

// Whether a navigation filter switch of that kind (10 platforms, 4 text marks, 5 range rings,
// 6 routes) hides the object; the map object list answers it (none: nothing is hidden).
using MapFilterMatch = bool (*)(int32_t filterKind, TacticalObject& object);
void SetMapFilterMatch(MapFilterMatch match);

// The game time the mirror runs on (the game's clock channel); 0 without one.
double GameClockTime();
