// Tracks as the platform update reads them.
#include "engine/platforms/Track.h"

#include "engine/platforms/SimPlatform.h"

Track::Track(SimPlatform* t, double time) : tracked(t), lastUpdate(time)
{
    m_kind = kKind;
    if (t) {
        category = t->Category();
        Link(t);
    }
}

Track::~Track()
{
    NotifyLinks(kReasonDestroyed);
}

void Track::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason == kReasonDestroyed && sender == tracked)
        tracked = nullptr;
}
