// Fakes the narrowband sonar's tests build on: an analysis that answers the lines it is given, a
// contact list with one detection, a contact track that records its classification, a database
// of profiles with their platforms and the settings' crew switch.
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"

// Stands in for the host's side of the sonar with plain in-memory objects, whose fields a test
// fills before the code under test calls the virtual methods. Lines come back drawn into bins of
// levels, while contacts, profiles and settings are answered from vectors and flags. The pointers
// handed out refer into these objects, so a fake has to outlive whatever holds them, and adding to
// a vector of records can invalidate an earlier pointer into it. Methods with nothing to model do
// nothing or return a fixed value.
struct OstrelFakeTracker : SensorTracker {
    void Assign(int32_t, double, double, double, int32_t) override {}
    void SetSize(int32_t) override {}
};

struct OstrelFakeContacts : SensorContactList {
    std::vector<SensorContact> detections;
    SensorContact* FindById(int32_t id) override
    {
        for (SensorContact& c : detections)
            if (c.ContactId == id)
                return &c;
        return nullptr;
    }
    // Answers the first detection within the tolerance, not the nearest, so the order of
    // detections decides when two of them fit. The unnamed arguments have no effect.
    SensorContact* FindBest(double bearing, double, int32_t, int32_t, int32_t tolerance, int32_t) override
    {
        // Wraps the difference into -180 to 180 so that north is no seam: a contact at 359 against
        // a bearing of 2 gives 897, then 177 after the fmod, then -3, which is 3 degrees off.
        // Adding 540 keeps the fmod's input positive for bearings of 0 to 360.
        for (SensorContact& c : detections)
            if (std::fabs(std::fmod(c.Bearing - bearing + 540.0, 360.0) - 180.0) <= tolerance)
                return &c;
        return nullptr;
    }
    // Returns 0 without touching the caller's buffer.
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// Lines (bearing, frequency, level) drawn into whatever number of bins is asked for.
struct OstrelFakeAnalysis : NarrowbandDisplayReply {
    struct Line {
        int32_t bearing, frequency, level;
    };
    std::vector<Line> lines;
    OstrelFakeContacts list;
    // Each tracker is allocated on its own, so the references AddTracker returned and the entries
    // in pointers stay valid while this vector grows.
    std::vector<std::unique_ptr<OstrelFakeTracker>> store;
    std::vector<SensorTracker*> pointers;
    int32_t extraBins = 0; // a host that writes more bins than it is asked for
    // The base points into this same object, so the fake has to stay where it was built; a moved
    // one would still refer to the old list.
    OstrelFakeAnalysis() { contacts = &list; }
    OstrelFakeTracker& AddTracker(int32_t mount, int32_t bearing, int32_t frequency)
    {
        store.push_back(std::make_unique<OstrelFakeTracker>());
        OstrelFakeTracker& t = *store.back();
        // Numbers follow the order of adding and start at 0, because the tracker is already in the
        // store when its size is read.
        t.TrackerNumber = static_cast<int32_t>(store.size()) - 1;
        t.MountIndex = mount;
        t.Held = 1;
        t.TrackBearing = bearing;
        t.TrackFrequency = frequency;
        pointers.push_back(&t);
        // Set again after each push, since growing the vector can move its array and leave the
        // base with a stale pointer.
        trackers = pointers.data();
        trackerCount = static_cast<int32_t>(pointers.size());
        return t;
    }
    // Matches on the whole degree, so a line at 45 shows for x from 45 up to just under 46. The
    // other two lookups take anything less than one degree to either side.
    void RenderLevels(double x, int32_t, double span, uint8_t* out, int32_t len) override
    {
        std::fill(out, out + len, 0);
        for (const Line& l : lines)
            if (static_cast<int32_t>(x) == l.bearing) {
                // Scales the frequency to a bin: with 100 bins over a span of 2000, frequency 420
                // lands in bin 21. A line right at the span would be bin 100 and is dropped by the
                // check below.
                const int32_t cell = static_cast<int32_t>(len * static_cast<double>(l.frequency) / span);
                if (cell >= 0 && cell < len)
                    out[cell] = static_cast<uint8_t>(l.level);
            }
    }
    void RenderLevelsAndFrequencies(double x, int32_t, double span, int32_t* out, int32_t len) override
    {
        // The caller's buffer must have room for len + extraBins values, as the surplus is both
        // cleared here and open to lines below.
        std::fill(out, out + len + extraBins, 0);
        for (const Line& l : lines)
            if (std::fabs(x - l.bearing) < 1) {
                const int32_t cell = static_cast<int32_t>(len * static_cast<double>(l.frequency) / span);
                // The scale still uses len alone, so surplus bins continue beyond the span: with
                // 100 bins over 2000 and 10 extra, frequency 2100 goes to bin 105.
                if (cell >= 0 && cell < len + extraBins)
                    out[cell] = l.level + 100 * l.frequency;
            }
    }
    // The first line close enough wins and its id is reported as 0. On a miss both outputs keep
    // what the caller had in them.
    bool FindTonal(double x, int32_t* id, int32_t* frequency) override
    {
        for (const Line& l : lines)
            if (std::fabs(x - l.bearing) < 1) {
                *id = 0;
                *frequency = l.frequency;
                return true;
            }
        return false;
    }
};

// An analysis of rows: each line belongs to one row, counted from the first the analysis made;
// `newest` is the last complete row. Every row render is counted.
struct OstrelFakeRows : NarrowbandDisplayReply {
    struct Line {
        int32_t row, bearing, frequency, level;
    };
    static constexpr int32_t kRows = 64;
    std::vector<Line> lines;
    // With -1 no row is complete yet, so each render comes out blank.
    int32_t newest = -1;
    int64_t renders = 0;
    // The base reads the test's own counter through this pointer, so raising newest is all it
    // takes to publish a row.
    OstrelFakeRows() { previous = &newest; }
    void RenderLevels(double, int32_t, double, uint8_t* out, int32_t len) override { std::fill(out, out + len, 0); }
    void RenderLevelsAndFrequencies(double x, int32_t back, double span, int32_t* out, int32_t len) override
    {
        // Counted ahead of the range check, so a request for a row that does not exist counts as
        // well.
        ++renders;
        std::fill(out, out + len, 0);
        // Counts backwards from the newest row: with newest at 10, a back of 3 draws the lines of
        // row 7.
        const int32_t row = newest - back;
        if (back < 0 || back >= kRows || row < 0)
            return;
        for (const Line& l : lines)
            if (l.row == row && std::fabs(x - l.bearing) < 1) {
                const int32_t cell = static_cast<int32_t>(len * static_cast<double>(l.frequency) / span);
                // When lines share a bin the louder one stays, whatever their order: 42037 holds
                // level 37, so a line of level 50 replaces it and one of 37 does not. A line of
                // level 0 is never drawn.
                if (cell >= 0 && cell < len && out[cell] % 100 < l.level)
                    out[cell] = l.level + 100 * l.frequency;
            }
    }
    bool FindTonal(double, int32_t*, int32_t*) override { return false; }
};

struct OstrelFakeTrack : ContactTrackInterface {
    uint8_t letter = 'S', number = 1;
    // The -2 marks that no classification has arrived, which keeps it apart from a recorded -1 or
    // 0.
    int32_t classifications = 0, lastEntity = -2, lastClass = -2, lastSource = 0;
    uint8_t Letter() const override { return letter; }
    uint8_t Number() const override { return number; }
    int32_t EntityId() const override { return 0; }
    int32_t Alliance() const override { return 0; }
    int32_t PlatformType() const override { return 0; }
    bool HasSolution() const override { return false; }
    double FirstDetectionTime() const override { return 0; }
    void ClassifyAs(int32_t entity, int32_t cls, int32_t source) override
    {
        ++classifications;
        lastEntity = entity;
        lastClass = cls;
        lastSource = source;
    }
    void MergeContact(ContactTrackInterface&) override {}
    void SetSolution(double, double, double, double, double, double, double, double) override {}
    void MarkEntity() override {}
    void Drop(double, bool) override {}
    void ReleaseChannels() override {}
    int16_t StationFlags() const override { return 0; }
    void SetStationFlags(int16_t) override {}
};

struct OstrelFakeContactList : ContactListInterface {
    OstrelFakeTrack track;
    int32_t ContactCount() const override { return 1; }
    ContactTrackInterface* ContactAt(int32_t i) override { return i == 0 ? &track : nullptr; }
    // Compares with the track's present letter and number, so a test that changes them changes
    // which query succeeds.
    ContactTrackInterface* FindContact(uint8_t l, uint8_t n) override { return l == track.letter && n == track.number ? &track : nullptr; }
};

// Profiles with up to five tonals; each names classes (kind 1) or entities (kind 2).
struct OstrelFakeDatabase : GameDatabaseInterface {
    // Profiles and links run in parallel: index i in one belongs to index i in the other, which
    // holds as long as both grow through AddProfile.
    std::vector<ProfileRecord> profiles;
    std::vector<std::vector<ProfileLink>> links;
    std::vector<ClassRecord> classes;
    std::vector<EntityRecord> entities;
    std::vector<CountryRecord> countries;

    int32_t AddCountry(const char* name)
    {
        CountryRecord c{};
        SetRecordText(c.name, name);
        countries.push_back(c);
        return static_cast<int32_t>(countries.size()) - 1;
    }
    // Takes the index AddCountry returned and returns the new class's own index, which is what
    // Class expects.
    int16_t AddClass(const char* name, int32_t country)
    {
        ClassRecord c{};
        SetRecordText(c.name, name);
        c.countryLink = static_cast<int16_t>(country);
        classes.push_back(c);
        return static_cast<int16_t>(classes.size() - 1);
    }
    int16_t AddEntity(const char* name)
    {
        EntityRecord e{};
        SetRecordText(e.name, name);
        entities.push_back(e);
        return static_cast<int16_t>(entities.size() - 1);
    }
    void AddProfile(std::vector<int16_t> tonals, std::vector<ProfileLink> platformLinks)
    {
        ProfileRecord p{};
        // Tonals beyond the fifth are dropped, and slots without one stay 0 from the
        // initialisation above.
        for (size_t i = 0; i < tonals.size() && i < 5; ++i)
            p.thresholds[i] = tonals[i];
        profiles.push_back(p);
        links.push_back(std::move(platformLinks));
    }

    // Only table 305 has a size here; classes, entities and countries count as 0 although their
    // lookups by index do answer.
    int32_t Count(int32_t table) const override { return table == 305 ? static_cast<int32_t>(profiles.size()) : 0; }
    const Model3DRecord* Model(int32_t) const override { return nullptr; }
    const AirstripRecord* Airstrip(int32_t) const override { return nullptr; }
    // An index outside the vector, -1 included, gives null, as in the other lookups by index.
    const ClassRecord* Class(int32_t i) const override { return i >= 0 && i < static_cast<int32_t>(classes.size()) ? &classes[i] : nullptr; }
    const CountryRecord* Country(int32_t i) const override
    {
        return i >= 0 && i < static_cast<int32_t>(countries.size()) ? &countries[i] : nullptr;
    }
    const EntityRecord* Entity(int32_t i) const override
    {
        return i >= 0 && i < static_cast<int32_t>(entities.size()) ? &entities[i] : nullptr;
    }
    const ProfileRecord* Profile(int32_t i) const override
    {
        return i >= 0 && i < static_cast<int32_t>(profiles.size()) ? &profiles[i] : nullptr;
    }
    const ObjectRecord* Object(int32_t) const override { return nullptr; }
    const LauncherRecord* Launcher(int32_t) const override { return nullptr; }
    const MastRecord* Mast(int32_t) const override { return nullptr; }
    const SensorRecord* Sensor(int32_t) const override { return nullptr; }
    const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t) const override { return nullptr; }
    int32_t FindEntity(int32_t) const override { return -1; }
    int32_t FindObject(int32_t) const override { return -1; }
    int32_t FindLauncher(int32_t) const override { return -1; }
    int32_t FindSensor(int32_t) const override { return -1; }
    int32_t FindClass(int32_t) const override { return -1; }
    // The count is zeroed first, so a null result comes with a count of 0, both for a bad index
    // and for a profile without links.
    const ProfileLink* ProfileLinksOf(int32_t i, int32_t* count) const override
    {
        *count = 0;
        if (i < 0 || i >= static_cast<int32_t>(links.size()) || links[i].empty())
            return nullptr;
        *count = static_cast<int32_t>(links[i].size());
        return links[i].data();
    }
};

struct OstrelFakeSettings : GameSettingsInterface {
    bool sonarCrew = false;
    bool RadarCrewOn() const override { return false; }
    bool SonarCrewOn() const override { return sonarCrew; }
    bool VantrelCrewOn() const override { return false; }
    bool FireControlCrewOn() const override { return false; }
    int32_t RadarCrewParam() const override { return 0; }
    int32_t SonarCrewParam() const override { return 0; }
    int32_t VantrelCrewParam() const override { return 0; }
    int32_t FireControlCrewParam() const override { return 0; }
    bool ShowTruth() const override { return false; }
    bool QuickLaunch() const override { return false; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
    bool CanSetSonarCrewOn() const override { return true; }
    // Writes the flag SonarCrewOn reads, so a switch made by the code under test shows up in its
    // next query and in the test.
    void SetSonarCrewOn(bool on) override { sonarCrew = on; }
};
