// The objects of a played replay as the debrief's map draws them: one replay entity per recorded
// platform or weapon, one replay contact per recorded track, kept by their recorded id over the
// replay player, which applies the records. The map's per-object state (screen position, placed
// at a bearing line, visible) lives here; what the records say lives in the player.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/simclient/ReplayPlayer.h"

class ReplayWorld;
struct GxRect;

class ReplayObject {
public:
    // Kind codes: 0, 1 and 3 entities by map kind, 2 contacts, 4 highlighted, 5 removed.
    static constexpr int32_t kContactKind = 2, kEntityKind = 3, kHighlightedKind = 4, kRemovedKind = 5;

    ReplayObject(ReplayWorld& world, int32_t id) : m_world(world), m_id(id) {}
    virtual ~ReplayObject() = default;
    ReplayObject(const ReplayObject&) = delete;
    ReplayObject& operator=(const ReplayObject&) = delete;

    // Metres of the mission, degrees and knots at the replay's clock.
    virtual double GetX() const { return 0; }
    virtual double GetY() const { return 0; }
    virtual double GetSpeed() const { return 0; }
    virtual double GetCourse() const { return 0; }

    int32_t Id() const { return m_id; }
    int32_t Kind() const;
    // The look, flags and fix the records left; an object the player no longer holds answers those
    // of a removed one.
    const replay::Look& Look() const;
    bool Carried() const;
    bool PlayerName() const;
    bool SampleMode() const;
    // Whether the map may draw it: see the map's drawing (a removed object never; a contact at a
    // bearing line exactly when the truth is off; any other by kind, symbol cell, rectangle and
    // not carried). The answer is kept in visible.
    bool IsVisible(const GxRect& rect, bool truth);

    int32_t screenX = -1, screenY = -1;
    bool visible = false;
    bool placedAtSample = false;

protected:
    const replay::Object* Source() const;
    ReplayWorld& m_world;

private:
    int32_t m_id;
};

// An entity: moved by its own motion model, riding on its host while carried.
class ReplayEntity : public ReplayObject {
public:
    using ReplayObject::ReplayObject;
    double GetX() const override;
    double GetY() const override;
    double GetSpeed() const override;
    double GetCourse() const override;
    int32_t HostId() const;
};

// A contact: at its solution dead-reckoned to the clock, or at the sensor of its newest sample.
class ReplayContact : public ReplayObject {
public:
    using ReplayObject::ReplayObject;
    double GetX() const override;
    double GetY() const override;
    double GetSpeed() const override;
    double GetCourse() const override;
    // The sample's bearing (degrees), range (m, 0 when none was measured), slot and sensor kind.
    const replay::Fix& Fix() const;
};

class ReplayWorld {
public:
    // False, with the reason, for bytes that are not a replay file.
    bool Open(std::vector<uint8_t> bytes, std::string* why = nullptr);
    replay::Player& Player() { return m_player; }
    const replay::Player& Player() const { return m_player; }
    // After the player moved: objects it made come in, objects it no longer holds go.
    void Sync();
    // The player's command, then Sync.
    void Command(replay::Player::Command command);
    // The screen's frame of real seconds, then Sync.
    void Advance(double seconds);

    ReplayObject* Find(int32_t id);
    // Ascending id order.
    void ForEach(const std::function<void(ReplayObject&)>& visit);
    size_t Count() const { return m_objects.size(); }

    // Whether a kind passes a filter: equal, else for kinds 0..3 only, kinds 0 and 1 pass filters
    // 2 and 3 and kinds 2 and 3 pass filters 0 and 1. Filter 2 is the picture the player had, 3
    // the true one, 4 the highlighted objects.
    static bool KindMatches(int32_t kind, int32_t filter);

    // The box (metres) around every place the file records for an entity (not riding on a host);
    // false when it records none.
    bool Extent(double& x0, double& y0, double& x1, double& y1) const;

private:
    replay::Player m_player;
    std::map<int32_t, std::unique_ptr<ReplayObject>> m_objects;
};

// An object's leader colour (0x00RRGGBB) by its colour index; an index outside the table takes
// the grey of the last entry.
uint32_t ReplayLeaderColour(int32_t index);
// The replay clock's read-out: " HH:MM:SS " of a time of day in seconds, days dropped.
std::string ReplayClockText(double timeOfDay);
