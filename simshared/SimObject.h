// Common base of the engine's classes and several game classes: a kind code and a set of
// mutually linked objects that are told, and drop the object, when it goes.
#pragma once
#include <cstdint>

#include "Utils/FlexLL.h"

class SimObject {
public:
    // Reason passed when the sender is being destroyed; derived classes define further reasons.
    static constexpr int kReasonDestroyed = 1;

    SimObject();
    // Tells every linked object with reason 1 (through the base NotifyLinks: derived parts are
    // already gone), then frees the link set.
    virtual ~SimObject();
    SimObject(const SimObject&) = delete;
    SimObject& operator=(const SimObject&) = delete;

    // Tells every linked object. With reason 1 each one drops this object before its
    // OnLinkNotify runs and this object's set is emptied; answers the number emptied then, else 0.
    virtual int NotifyLinks(int reason);
    // Base: reason 1 drops the sender from this object's links; other reasons are ignored.
    virtual void OnLinkNotify(SimObject* sender, int senderKind, int reason);

    // Links both ways. force skips the first "already linked" test; a duplicate is never stored.
    void Link(SimObject* other, int force = 0);
    // Breaks the link both ways (either side may have none).
    void Unlink(SimObject* other);
    // Empties this object's link set without telling anyone.
    void ClearLinks();
    bool IsLinked(const SimObject* other) const;

    int32_t Kind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // The link set, ordered by address. A walk of it inside OnLinkNotify must push the cursor.
    FlexLL& Links() { return m_links; }
    const FlexLL& Links() const { return m_links; }

protected:
    int32_t m_kind = 0; // each derived constructor sets its own code
    FlexLL m_links;
};

// Orders link-set elements by address (std::less, safe for any pointer width).
int SimObjectCompareLinks(const void* element, const void* key);
