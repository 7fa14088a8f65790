// The player's marks on the navigation chart: text notes, the route's waypoints that the helm
// follows, and range rings. Each is a tactical object of the map object list (kinds 4, 6 and 5),
// so it is picked, selected, filtered and saved like the other symbols; the chart draws it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Velmora/simclient/TacticalObject.h"

class SaveIn;
class SaveOut;

// Metres and the chart's grid cells, both ways; marks keep metres, saved games grid cells.
struct MarkGrid {
    std::function<bool(double x, double y, double* column, double* row)> toCell;
    std::function<bool(double column, double row, double* x, double* y)> toMetres;
};

class MapMark : public TacticalObject {
public:
    // A mark that goes closes its open edit first.
    ~MapMark() override { EndEdit(); }
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }
    void MoveTo(double x, double y);
    // The mark's own part of its saved entry (after the kind and positions the list writes).
    virtual void SaveOwn(SaveOut& out, const MarkGrid& grid) = 0;
    virtual bool LoadOwn(SaveIn& in, const MarkGrid& grid) = 0;
    // Closes an open edit of the mark without change (the mark is about to go).
    void EndEdit();
    // What closes the edit the mark has open; the editor sets it and clears it when done.
    std::function<void()> closeEdit;

protected:
    MapMark(int32_t kind, int32_t pickRadius, double x, double y);
    double m_x, m_y;
};

class TextMark final : public MapMark {
public:
    static constexpr size_t kMaxText = 50;
    TextMark(double x, double y);
    // Null or empty leaves none; a longer text keeps its first 50 characters.
    void SetText(const char* text);
    const std::string& Text() const { return m_text; }
    void SaveOwn(SaveOut& out, const MarkGrid& grid) override;
    bool LoadOwn(SaveIn& in, const MarkGrid& grid) override;

private:
    std::string m_text;
};

// The route is the chain of route marks in creation order; the newest is its last waypoint.
class RouteMark final : public MapMark {
public:
    RouteMark(double x, double y);
    ~RouteMark() override;
    RouteMark* Previous() const { return m_previous; }
    RouteMark* Next() const { return m_next; }
    // A drag keeps where the mark was, so a refused drop can put it back.
    void RememberPosition();
    void RestorePosition();
    bool HasRememberedPosition() const { return m_rememberedX != kNone; }
    // The route's length from the own ship at (ownX, ownY) through every older waypoint to this one.
    double DistanceNm(double ownX, double ownY) const;
    // Seconds to run the miles at the speed (m/s); -1 at no speed.
    static int32_t SecondsToGo(double miles, double speed);
    void SaveOwn(SaveOut& out, const MarkGrid& grid) override;
    bool LoadOwn(SaveIn& in, const MarkGrid& grid) override;

private:
    static constexpr double kNone = -1.0e300;
    RouteMark* m_previous = nullptr;
    RouteMark* m_next = nullptr;
    double m_rememberedX = kNone, m_rememberedY = kNone;
};
RouteMark* GetLastWaypoint();
RouteMark* FirstWaypoint();
bool HasRoute();

class RangeRingMark final : public MapMark {
public:
    // The ring's radius is counted in these.
    static constexpr double kUnitMetres = 1828.8;
    // Centred on the first point, through the second (metres).
    RangeRingMark(double centreX, double centreY, double edgeX, double edgeY);
    double RingRadius() const { return m_radius; }
    void SetRingRadius(double radius);
    double RadiusMetres() const { return m_radius * kUnitMetres; }
    double EdgeX() const { return m_edgeX; }
    double EdgeY() const { return m_edgeY; }
    void SetName(const char* name);
    const std::string& Name() const { return m_name; }
    void SaveOwn(SaveOut& out, const MarkGrid& grid) override;
    bool LoadOwn(SaveIn& in, const MarkGrid& grid) override;

private:
    double m_edgeX, m_edgeY;
    double m_radius = 0;
    std::string m_name;
};

// The ring dialog's two read-outs for a radius (whole part, tenths) and the radius they give.
void SplitRingRadius(double radius, int32_t* whole, int32_t* tenths);
double RingRadiusWithWhole(double radius, int32_t whole);
double RingRadiusWithTenths(double radius, int32_t tenths);
