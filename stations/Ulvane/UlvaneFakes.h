// Fakes the broadband sonar's tests build on: an own ship with sensor positions, a sweep ring the
// test fills row by row, trackers and a contact list that answers one detection.
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "stations/GameObjects.h"

struct UlvaneFakeOwnShip : OwnShipInterface {
    double now = 0;
    std::map<int32_t, SensorPosition> positions;
    UlvaneFakeOwnShip() { GameTimeRef = &now; }
    bool GetSensorPosition(int32_t mount, SensorPosition* p) override
    {
        auto it = positions.find(mount);
        if (it == positions.end())
            return false;
        *p = it->second;
        return true;
    }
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

struct UlvaneFakeTracker : SensorTracker {
    void Assign(int32_t, double, double, double, int32_t) override {}
    void SetSize(int32_t) override {}
};

// Answers FindBest with the one detection when the bearing is within its tolerance; lists it
// first, then the others.
struct UlvaneFakeContacts : SensorContactList {
    SensorContact detection;
    bool present = false;
    std::vector<SensorContact> others;
    int32_t ContactCount() override { return static_cast<int32_t>(present + others.size()); }
    SensorContact* ContactAt(int32_t i) override
    {
        if (present && i == 0)
            return &detection;
        i -= present;
        return i >= 0 && i < static_cast<int32_t>(others.size()) ? &others[static_cast<size_t>(i)] : nullptr;
    }
    SensorContact* FindById(int32_t) override { return present ? &detection : nullptr; }
    SensorContact* FindBest(double bearing, double, int32_t, int32_t, int32_t tolerance, int32_t) override
    {
        double d = std::fabs(std::fmod(detection.Bearing - bearing + 540.0, 360.0) - 180.0);
        return present && d <= tolerance ? &detection : nullptr;
    }
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// The contact manager: the contacts it knows by letter and number, and every localisation it is
// handed.
struct UlvaneFakeContactManager : ContactListInterface {
    struct Fix {
        double t;
        int32_t mount, key;
        double bearing, range;
        const uint8_t *number, *letter;
    };
    std::vector<std::pair<uint8_t, uint8_t>> known;
    std::vector<Fix> fixes;
    int32_t ContactCount() const override { return 0; }
    ContactTrackInterface* ContactAt(int32_t) override { return nullptr; }
    ContactTrackInterface* FindContact(uint8_t letter, uint8_t number) override
    {
        // Only presence matters to the station: any non-null address will do.
        for (auto [l, n] : known)
            if (l == letter && n == number)
                return reinterpret_cast<ContactTrackInterface*>(this);
        return nullptr;
    }
    bool Localise(double t, int32_t mount, uint8_t* number, uint8_t* letter, int32_t key, double bearing,
                  double range) override
    {
        fixes.push_back({t, mount, key, bearing, range, number, letter});
        return true;
    }
};

// A ring of rows as the host keeps it: Push writes the next row and moves the indices.
struct UlvaneFakeSweep {
    std::vector<BearingRow> rows;
    int32_t previous = 0, oldest = 0, ringSize = 0;
    double gameTime = 0;
    std::vector<std::unique_ptr<UlvaneFakeTracker>> trackerStore;
    std::vector<SensorTracker*> trackers;
    UlvaneFakeContacts contacts;
    PassiveDisplayReply reply{};

    UlvaneFakeSweep(int32_t ring, int32_t cells)
    {
        ringSize = ring;
        rows.resize(static_cast<size_t>(ring));
        for (BearingRow& r : rows)
            r.bins.assign(static_cast<size_t>(cells), 0);
        reply = PassiveDisplayReply{rows.data(), &previous, &oldest, &ringSize, nullptr, 0, &gameTime, &contacts, 7};
    }
    // The next row: floor, marker bearing and the levels of some cells.
    BearingRow& Push(double t, uint8_t floor, int16_t marker, const std::map<int32_t, uint8_t>& cells)
    {
        BearingRow& r = Advance(t, floor, marker);
        std::fill(r.bins.begin(), r.bins.end(), 0);
        for (auto [cell, level] : cells)
            r.bins[static_cast<size_t>(cell)] = level;
        return r;
    }
    // The next row with every cell given (as many as the ring's rows have).
    BearingRow& PushBins(double t, uint8_t floor, int16_t marker, const std::vector<uint8_t>& bins)
    {
        BearingRow& r = Advance(t, floor, marker);
        std::copy_n(bins.begin(), std::min(bins.size(), r.bins.size()), r.bins.begin());
        return r;
    }
    BearingRow& Advance(double t, uint8_t floor, int16_t marker)
    {
        previous = (previous + 1) % ringSize;
        if (previous == oldest)
            oldest = (oldest + 1) % ringSize;
        BearingRow& r = rows[static_cast<size_t>(previous)];
        r.time = t;
        r.level = floor;
        r.heading = marker;
        gameTime = t;
        return r;
    }
    UlvaneFakeTracker& AddTracker(int32_t number, int32_t mount, double bearing, bool held)
    {
        trackerStore.push_back(std::make_unique<UlvaneFakeTracker>());
        UlvaneFakeTracker& t = *trackerStore.back();
        t.TrackerNumber = number;
        t.MountIndex = mount;
        t.TrackBearing = bearing;
        t.Held = held ? 1 : 0;
        trackers.push_back(&t);
        reply.trackers = trackers.data();
        reply.trackerCount = static_cast<int32_t>(trackers.size());
        return t;
    }
};

// The sonar crew setting and whether the rules let the player switch it.
struct UlvaneFakeSettings : GameSettingsInterface {
    bool on = true;
    bool canSet = true;
    bool RadarCrewOn() const override { return false; }
    bool SonarCrewOn() const override { return on; }
    bool VantrelCrewOn() const override { return false; }
    bool FireControlCrewOn() const override { return false; }
    int32_t RadarCrewParam() const override { return 0; }
    int32_t SonarCrewParam() const override { return 50; }
    int32_t VantrelCrewParam() const override { return 0; }
    int32_t FireControlCrewParam() const override { return 0; }
    bool ShowTruth() const override { return false; }
    bool QuickLaunch() const override { return false; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
    bool CanSetSonarCrewOn() const override { return canSet; }
    void SetSonarCrewOn(bool value) override { on = value; }
};
