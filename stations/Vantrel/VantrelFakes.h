// Fakes for the motion-analysis tests: contact tracks and a contact list the test fills, the own
// ship's figures behind a HostContactBlock, a platform whose motion is a straight run.
#pragma once
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "simshared/motion/MotionModel.h"
#include "stations/GameObjects.h"
#include "stations/Vantrel/ContactSolutionModel.h"

// Stands in for the host so that a ContactSolutionModel can run on its own. TmaWorld holds the
// clock, the own-ship figures, the contact list and the settings, and points the model's block at
// these members. The list owns its tracks, and a track points back at the list so that Drop can
// move it out of the live ones. Tracks also count calls and keep the values handed to them, for
// tests to read. TmaStraightRun gives a target whose position follows from the time alone.
struct TmaFakeList;

struct TmaFakeTrack : ContactTrackInterface {
    uint8_t letter = 'S', number = 1;
    int32_t entity = 1, exclusion = 0;
    // Entity ids, empty until the first merge; from then on the track's own id comes first.
    std::vector<int32_t> merged;
    ContactSolutionRecord solution;
    std::array<std::vector<ContactDetection>, 15> lists;
    // Set by TmaFakeList::Add. Drop follows it without a check, so a track made by hand needs it
    // before it can be dropped.
    TmaFakeList* owner = nullptr;
    int setSolutions = 0, released = 0, marked = 0;
    bool droppedAsMerged = false;

    uint8_t Letter() const override { return letter; }
    uint8_t Number() const override { return number; }
    int32_t EntityId() const override { return entity; }
    int32_t Alliance() const override { return 0; }
    int32_t PlatformType() const override { return 0; }
    // A solution time of 0 counts as no solution, so resetting the time is enough to clear one.
    bool HasSolution() const override { return solution.time > 1; }
    double FirstDetectionTime() const override { return 0; }
    void ClassifyAs(int32_t, int32_t, int32_t) override {}
    void MergeContact(ContactTrackInterface& other) override
    {
        // The cast holds as long as the tracks that meet here are all fakes.
        auto& o = static_cast<TmaFakeTrack&>(other);
        // The own id goes in before the other's, so the count covers both. Entities 1 and 2 give
        // {1, 2}; merging in a track that already holds {3, 4} gives {1, 2, 3, 4}. The other track
        // stays in the list until it is dropped.
        if (merged.empty())
            merged.push_back(entity);
        if (o.merged.empty())
            merged.push_back(o.entity);
        else
            merged.insert(merged.end(), o.merged.begin(), o.merged.end());
    }
    // The fourth argument is ignored; the others go into the record in order.
    void SetSolution(double t, double x, double y, double, double b, double r, double c, double s) override
    {
        ++setSolutions;
        solution = {t, x, y, b, r, c, s};
    }
    void MarkEntity() override { ++marked; }
    void Drop(double t, bool asMerged) override;
    void ReleaseChannels() override { ++released; }
    int16_t StationFlags() const override { return 0; }
    void SetStationFlags(int16_t) override {}
    int32_t ExclusionWord() const override { return exclusion; }
    int32_t MergedCount() const override { return static_cast<int32_t>(merged.size()); }
    // There is no range check: i must be below MergedCount, which is 0 before a merge.
    int32_t MergedEntityId(int32_t i) const override { return merged[static_cast<size_t>(i)]; }
    ContactSolutionRecord Solution() const override { return solution; }
    void SetSolutionValues(const ContactSolutionRecord& s) override
    {
        // The time is put back after the copy, so changed values neither create a solution nor
        // make one newer. A track at time 0 still reports none.
        const double t = solution.time;
        solution = s;
        solution.time = t;
    }
    void Rekey(uint8_t l, uint8_t n) override
    {
        letter = l;
        number = n;
    }
    // Returns the full length of the list even when less is copied, so a caller can pass null to
    // learn the size first. With three records and a capacity of 2, two are copied and 3 is
    // returned.
    int32_t Detections(int32_t list, ContactDetection* out, int32_t capacity) const override
    {
        if (list < 0 || list >= 15)
            return 0;
        const auto& l = lists[static_cast<size_t>(list)];
        for (int32_t i = 0; out && i < capacity && i < static_cast<int32_t>(l.size()); ++i)
            out[i] = l[static_cast<size_t>(i)];
        return static_cast<int32_t>(l.size());
    }
};

struct TmaFakeList : ContactListInterface {
    std::vector<std::unique_ptr<TmaFakeTrack>> tracks;
    std::vector<std::unique_ptr<TmaFakeTrack>> dropped; // kept so tests can look at them

    // The reference stays good while more tracks are added, because the vector holds pointers and
    // the tracks themselves do not move.
    TmaFakeTrack& Add(uint8_t letter, uint8_t number, int32_t entity)
    {
        tracks.push_back(std::make_unique<TmaFakeTrack>());
        TmaFakeTrack& t = *tracks.back();
        t.letter = letter;
        t.number = number;
        t.entity = entity;
        t.owner = this;
        return t;
    }
    int32_t ContactCount() const override { return static_cast<int32_t>(tracks.size()); }
    ContactTrackInterface* ContactAt(int32_t i) override
    {
        return i >= 0 && i < ContactCount() ? tracks[static_cast<size_t>(i)].get() : nullptr;
    }
    // Finds nothing for any letter and number; tests reach tracks through ContactAt or the vector.
    ContactTrackInterface* FindContact(uint8_t, uint8_t) override { return nullptr; }
};

// Looks the track up by address. A second Drop finds it gone from the live list and only updates
// the flag.
inline void TmaFakeTrack::Drop(double, bool asMerged)
{
    droppedAsMerged = asMerged;
    auto& v = owner->tracks;
    auto it = std::find_if(v.begin(), v.end(), [this](const auto& p) { return p.get() == this; });
    if (it != v.end()) {
        // Ownership moves to dropped before the erase; otherwise the erase would delete this track
        // while its own method is running.
        owner->dropped.push_back(std::move(*it));
        v.erase(it);
    }
}

// A platform on a straight course at constant speed from a start point at time 0.
struct TmaStraightRun : MotionModel {
    TmaStraightRun(double x, double y, double course, double knots)
        : MotionModel(0, 0, nullptr), x0(x), y0(y), heading(course), ms(tma::KnotsToMs(knots))
    {
    }
    // The distance is the speed in metres per second times the time, so time 0 gives the start
    // point and a negative time a point behind it.
    tma::Point At(double t) const { return tma::Polar({x0, y0}, heading, ms * t); }
    void GetPosition(double t, double* x, double* y, double* z) override
    {
        const tma::Point p = At(t);
        *x = p.x;
        *y = p.y;
        *z = 0;
    }
    double GetHeading(double) override { return heading; }
    double x0, y0, heading, ms;
};

// Crew settings the test chooses.
struct TmaFakeSettings : GameSettingsInterface {
    bool crew = false;
    int32_t skill = 100;
    bool RadarCrewOn() const override { return false; }
    bool SonarCrewOn() const override { return false; }
    bool VantrelCrewOn() const override { return crew; }
    bool FireControlCrewOn() const override { return false; }
    int32_t RadarCrewParam() const override { return 0; }
    int32_t SonarCrewParam() const override { return 0; }
    int32_t VantrelCrewParam() const override { return skill; }
    int32_t FireControlCrewParam() const override { return 0; }
    bool ShowTruth() const override { return false; }
    bool QuickLaunch() const override { return false; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
};

// The own ship and the game clock behind a model's block.
struct TmaWorld {
    double clock = 1000;
    double ownX = 0, ownY = 0;
    int32_t heading = 0, speed = 5;
    // Newest equal to stop means an empty own-ship track.
    int32_t newest = 0, stop = 0, slots = 96;
    // 96 slots of an x and a y each make 192 numbers; raising slots needs a longer ring.
    std::vector<double> ring = std::vector<double>(192);
    TmaFakeList list;
    TmaFakeSettings settings;
    ContactSolutionModel model;

    TmaWorld()
    {
        // The block holds addresses inside this object, so a test can change a figure later and
        // the model reads the new one. A copied TmaWorld would still point into the first.
        HostContactBlock& b = model.block;
        b.trackNewest = &newest;
        b.trackStop = &stop;
        b.trackSlots = &slots;
        b.trackPoints = ring.data();
        b.ownHeading = &heading;
        b.ownSpeed = &speed;
        b.ownX = &ownX;
        b.ownY = &ownY;
        b.contacts = &list;
        b.gameClock = &clock;
        model.config = &settings;
        // Copied, not pointed at: moving the clock does not by itself move the plot's present.
        model.plot.present = clock;
    }
};
