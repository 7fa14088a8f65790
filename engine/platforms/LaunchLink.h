// A gun's round in flight: ties the round to the mount that fired it and the track it was fired
// at until its flight time is up, then decides hit or miss. The round is no platform; its event
// owns the link.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ScheduledEvent.h"
#include "simshared/SimObject.h"

struct ObjectRecord;
class SimEngine;
class Track;
class WeaponMount;

class LaunchLink : public SimObject {
public:
    static constexpr int kKind = 5;
    // The record's marker before the target's track key (-1: no target). Records that named the
    // target by its tracked platform and owner carried 1 there.
    static constexpr int32_t kTargetByKey = 2;
    // mount and target are linked (either may be null); launcherId and the launch turns are read
    // from them now.
    LaunchLink(SimEngine& engine, int32_t linkKind, int32_t entityIndex, WeaponMount* mount, Track* target, double delay);
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;
    // The fall of the round: damage to the target, a splash, or nothing.
    void Resolve();
    // The link's own record, as its event writes it after the event's header.
    std::vector<uint8_t> Record(uint16_t tag) const;

    SimEngine& engine;
    double delay = 0;
    int32_t linkKind = 0;
    int32_t reserved = 0;
    int32_t entityIndex = -1;
    WeaponMount* mount = nullptr;
    Track* target = nullptr;
    uint16_t weaponStrength = 0;
    int32_t launchTurns = 0;
    uint16_t launcherId = 0;
};

class LaunchLinkEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 8;
    LaunchLinkEvent(EventTree& tree, double time, std::unique_ptr<LaunchLink> link);
    // Resolves the link and deletes itself.
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;
    LaunchLink& Link() const { return *m_link; }

private:
    std::unique_ptr<LaunchLink> m_link;
};

// A round fired from the mount at the track, resolved after delay seconds; the event that holds it.
LaunchLinkEvent* LaunchRound(WeaponMount& mount, Track& target, int32_t linkKind, int32_t entityIndex, double delay);
// The chance in percent that a round of this weapon hits a target of the track category: the
// weapon's reliability divided by its hit divisor for that target group (at least 1).
double RoundHitChance(const ObjectRecord& weapon, int trackCategory);
