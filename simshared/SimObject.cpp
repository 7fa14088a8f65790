// Mutual links: both sides hold each other; a dying object tells every linked one once.
#include "simshared/SimObject.h"

#include <functional>

int SimObjectCompareLinks(const void* element, const void* key)
{
    const std::less<const void*> before;
    if (before(element, key))
        return -1;
    return before(key, element) ? 1 : 0;
}

SimObject::SimObject() : m_links(&SimObjectCompareLinks, 12) {}

SimObject::~SimObject() { SimObject::NotifyLinks(kReasonDestroyed); }

int SimObject::NotifyLinks(int reason)
{
    // The count is fixed first and the walk uses the current cursor, so handlers may remove
    // elements of this set (the list moves the cursor off a removed element).
    const int count = m_links.Count();
    m_links.Rewind();
    for (int i = 0; i < count; ++i) {
        auto* other = static_cast<SimObject*>(m_links.Next());
        if (!other)
            continue;
        if (reason == kReasonDestroyed)
            other->m_links.Remove(this);
        other->OnLinkNotify(this, m_kind, reason);
    }
    if (reason == kReasonDestroyed)
        return m_links.Clear();
    return 0;
}

void SimObject::OnLinkNotify(SimObject* sender, int /*senderKind*/, int reason)
{
    if (reason == kReasonDestroyed)
        m_links.Remove(sender);
}

void SimObject::Link(SimObject* other, int force)
{
    if (!other)
        return;
    if (force == 0 && m_links.Find(other))
        return;
    m_links.Insert(other, other);
    if (!other->m_links.Find(this))
        other->m_links.Insert(this, this);
}

void SimObject::Unlink(SimObject* other)
{
    if (!other)
        return;
    m_links.Remove(other);
    other->m_links.Remove(this);
}

void SimObject::ClearLinks() { m_links.Clear(); }

bool SimObject::IsLinked(const SimObject* other) const { return m_links.Find(other) != nullptr; }
