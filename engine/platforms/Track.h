// A platform's picture of a contact, as far as the platform's update uses it: what it tracks,
// its category and identification, when it was last updated and its marks. The contact-tracking
// work fills it from detections.
#pragma once
#include <cstdint>

#include "simshared/SimObject.h"

class SimPlatform;

class Track : public SimObject {
public:
    static constexpr int kKind = 2;
    static constexpr uint32_t kIdentified = 0x10;
    static constexpr uint32_t kSeenThrough = 0x20; // a decoy or companion the observer does not attack
    static constexpr uint32_t kKept = 0x40;        // never timed out

    // A track of the platform (linked), or of a position when tracked is null.
    Track(SimPlatform* tracked, double time);
    // Tells its links while the track's own fields still stand.
    ~Track() override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    double Age(double now) const { return now - lastUpdate; }
    void MarkLost() { lost = true; }

    SimPlatform* tracked;
    int32_t category = 0;
    int32_t identifiedSide = -1; // -1 not identified
    int32_t identity = 0;        // target class (identification), set by doctrine
    double lastUpdate;
    uint32_t flags = 0;
    bool lost = false;
    double x = 0, y = 0, z = 0;
};
