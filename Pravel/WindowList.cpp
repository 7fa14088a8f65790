// The window pointer list.
#include "Pravel/WindowList.h"

#include <algorithm>

#include "Pravel/BaseWindow.h"

int32_t WindowList::Append(BaseWindow* window)
{
    m_items.push_back(window);
    return static_cast<int32_t>(m_items.size());
}

bool WindowList::Remove(BaseWindow* window)
{
    auto it = std::find(m_items.begin(), m_items.end(), window);
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    return true;
}

bool WindowList::Contains(const BaseWindow* window) const { return std::find(m_items.begin(), m_items.end(), window) != m_items.end(); }

void WindowList::Clear()
{
    // The front is fetched anew on each pass instead of through an iterator, which a window's
    // destructor could invalidate by adding or removing entries. Taking the front also deletes the
    // windows in the order they were appended.
    while (!m_items.empty()) {
        BaseWindow* w = m_items.front();
        m_items.erase(m_items.begin());
        if (m_owns)
            delete w;
    }
}
