// Fakes the active sonar's tests build on: a ping ring the test fills row by row, a contact list
// of given contacts, a view renderer that records its calls, settings and an own ship.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "stations/GameObjects.h"

// Stands in for the game in the sonar's tests without a host or a renderer. A test sets plain
// fields such as now, list, pickMetres or volume, or adds rows with Push, and the code under test
// reads them through the game's interfaces. PinnarkFakeChannel ties the parts together: its reply
// points at its own rows, indices, times and contacts, so each Push shows through a reply handed
// out earlier. Methods the tests do not need have empty bodies or return 0, false or null.
struct PinnarkFakeOwnShip : OwnShipInterface {
    double now = 0;
    // The interface reads the time through a pointer, so changing now moves the clock. A copy of
    // this object would still point at the first one's clock.
    PinnarkFakeOwnShip() { GameTimeRef = &now; }
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    int32_t RequestLaunch(int32_t, int32_t, double, int32_t, int32_t) override { return 0; }
    void CancelLaunch(int32_t) override {}
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};

// Answers by bearing (whole degrees) and range (metres, 10 % when the tolerance is -1 or less).
struct PinnarkFakeContacts : SensorContactList {
    std::vector<SensorContact> list;
    // The first match wins when ids repeat. The pointer leads into the list and is lost when Add
    // makes the vector grow.
    SensorContact* FindById(int32_t id) override
    {
        for (SensorContact& c : list)
            if (c.ContactId == id)
                return &c;
        return nullptr;
    }
    // Returns the first contact in list order that meets both tolerances, not the nearest, so the
    // order of the Add calls decides between close contacts.
    SensorContact* FindBest(double bearing, double range, int32_t, int32_t, int32_t bearingTolerance, int32_t rangeTolerance) override
    {
        for (SensorContact& c : list) {
            // The difference the short way round the circle: contact 350 and bearing 10 give 880,
            // then 160 after fmod, then -20, so 20 degrees.
            const double d = std::fabs(std::fmod(c.Bearing - bearing + 540.0, 360.0) - 180.0);
            // At 5000 metres a negative tolerance allows 500 metres either way; 0 asks for an
            // exact match.
            const double rt = rangeTolerance < 0 ? 0.1 * range : rangeTolerance;
            if (d <= bearingTolerance && std::fabs(c.Range - range) <= rt)
                return &c;
        }
        return nullptr;
    }
    // Number 0 means no contact, and the slot is then left as the caller had it.
    uint8_t GetTrackBytes(double b, double r, int32_t c, int32_t l, int32_t bt, int32_t rt, uint8_t* slot) override
    {
        SensorContact* found = FindBest(b, r, c, l, bt, rt);
        if (found && slot)
            *slot = found->TrackSlot;
        return found ? found->TrackNumber : 0;
    }
    int32_t GetContactId(double b, double r, int32_t c, int32_t l, int32_t bt, int32_t rt) override
    {
        SensorContact* found = FindBest(b, r, c, l, bt, rt);
        return found ? found->ContactId : 0;
    }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t ContactCount() override { return static_cast<int32_t>(list.size()); }
    SensorContact* ContactAt(int32_t i) override
    {
        return i >= 0 && i < ContactCount() ? &list[static_cast<size_t>(i)] : nullptr;
    }
    // The reference is good for adjusting the contact at once; a later Add may move the list and
    // leave it dangling.
    SensorContact& Add(int32_t id, double bearing, double metres, uint8_t letter, uint8_t number)
    {
        SensorContact c;
        c.ContactId = id;
        c.Bearing = bearing;
        c.Range = metres;
        c.TrackSlot = letter;
        c.TrackNumber = number;
        list.push_back(c);
        return list.back();
    }
};

// A ring of pings as the host keeps it: Push writes the next row and moves the indices.
struct PinnarkFakeChannel {
    std::vector<EchoRow> rows;
    // previous is the row written last and oldest the row that will be given up next.
    int32_t previous = 0, oldest = 0, ringSize = 0, pingState = 0;
    double gameTime = 0, lastPingTime = 0;
    PinnarkFakeContacts contacts;
    PingDisplayReply reply{};

    // Each row gets its full width here, and Push only refills it. The ring needs at least one
    // row, because Push divides by its size.
    PinnarkFakeChannel(int32_t ring, int32_t cells, int32_t id = 11)
    {
        ringSize = ring;
        rows.resize(static_cast<size_t>(ring));
        for (EchoRow& r : rows) {
            r.bins.assign(static_cast<size_t>(cells), 0);
            r.ranges.assign(static_cast<size_t>(cells), 0);
        }
        // Taken after the resize, since that fixes where the rows lie. The reply points into this
        // very object, so it must not be copied or moved, nor rows resized, while the reply is in
        // use.
        reply = PingDisplayReply{rows.data(), &previous, &oldest, &ringSize, nullptr, 0, &contacts, &gameTime, &pingState, &lastPingTime, id};
    }
    // The next ping row: its echo range (metres), threshold and some cells (level, echo range).
    EchoRow& Push(double t, int32_t metres, uint8_t threshold, const std::vector<std::pair<int32_t, uint8_t>>& cells,
                  int32_t echoMetres = 0)
    {
        // In a ring of 4 the first ping goes to row 1, and row 0 stays blank until the fourth.
        // That one lands on the oldest row, so oldest moves on to 1.
        previous = (previous + 1) % ringSize;
        if (previous == oldest)
            oldest = (oldest + 1) % ringSize;
        EchoRow& r = rows[static_cast<size_t>(previous)];
        // The row may hold an earlier ping, so its cells are cleared before the given ones are
        // set.
        std::fill(r.bins.begin(), r.bins.end(), 0);
        std::fill(r.ranges.begin(), r.ranges.end(), 0);
        for (auto [cell, level] : cells) {
            // The cell is not checked and must be below the cell count given to the constructor.
            r.bins[static_cast<size_t>(cell)] = level;
            r.ranges[static_cast<size_t>(cell)] = echoMetres;
        }
        r.time = t;
        r.echoRange = metres;
        r.level = threshold;
        // The clock moves to the time of the ping; lastPingTime and pingState stay as the test set
        // them.
        gameTime = t;
        return r;
    }
};

struct PinnarkFakeView : ViewRenderer {
    struct HighCall {
        int32_t x, y, w, h;
        float range;
        bool fixed;
        int32_t flags;
    };
    std::vector<HighCall> highCalls;
    // The distance that each pick reports; PickEntityAt answers true at any position.
    double pickMetres = 0;
    int32_t plotted = 0;
    void Begin3D() override {}
    GxImage3* End3D() override { return nullptr; }
    void DrawText(int32_t, int32_t, const char*, uint32_t, int32_t) override {}
    J3dModel* LoadModel(const char*) override { return nullptr; }
    void DrawModel(J3dModel*) override {}
    void ReleaseModel(J3dModel*) override {}
    void RenderView(int32_t, int32_t, int32_t, int32_t, double, double, double, double, double, double, bool, bool, bool, bool,
                    int32_t, int32_t, uint32_t) override
    {
    }
    void CaptureBackground(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawBackdrop(GxImage3*, int32_t, int32_t, int32_t, int32_t) override {}
    void RenderHFSonarView(int32_t x, int32_t y, int32_t w, int32_t h, float range, bool fixed, int32_t flags) override
    {
        // Kept in call order, so a test can check both how often the view was drawn and with which
        // arguments.
        highCalls.push_back({x, y, w, h, range, fixed, flags});
    }
    void PlotVisibleObjectsOnMap(double) override { ++plotted; }
    bool PickEntityAt(int32_t, int32_t, double, double* distance) override
    {
        *distance = pickMetres;
        return true;
    }
    void GetObjectsInRange(double, int32_t* count, ViewObjectRecord** list, int32_t) override
    {
        *count = 0;
        *list = nullptr;
    }
    void CreateSurface(int32_t, int32_t, int32_t, int32_t) override {}
};

struct PinnarkFakeSettings : GameSettingsInterface {
    // The one setting a test can change; the crew, truth and display options are fixed to off.
    int32_t volume = -1200;
    bool RadarCrewOn() const override { return false; }
    bool SonarCrewOn() const override { return false; }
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
    int32_t MaxPingVolume() const override { return volume; }
};
