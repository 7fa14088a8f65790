// The toolkit's list of window pointers: children, overlays and the root pop-up windows. A list
// that owns its windows deletes them when it is cleared.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class BaseWindow;

class WindowList {
public:
    explicit WindowList(bool ownsWindows = true) : m_owns(ownsWindows) {}
    ~WindowList() { Clear(); }
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // Adds at the tail; the new count.
    int32_t Append(BaseWindow* window);
    // Removes the first entry holding the window (not deleted); false when absent.
    bool Remove(BaseWindow* window);
    bool Contains(const BaseWindow* window) const;
    // Empties the list, deleting each window when the list owns them. Each entry is unlinked
    // before its window is deleted, so a destructor that removes itself finds nothing.
    void Clear();

    size_t Count() const { return m_items.size(); }
    // Null past the end: callers walk by index and re-check the count, because handlers that
    // run during a walk may add or remove windows.
    BaseWindow* At(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    bool OwnsWindows() const { return m_owns; }
    void SetOwnsWindows(bool owns) { m_owns = owns; }

private:
    std::vector<BaseWindow*> m_items;
    bool m_owns;
};
