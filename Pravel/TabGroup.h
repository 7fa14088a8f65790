// The ring of a dialog's input controls among which the Tab key moves the keyboard focus.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class BaseWidget;

class TabGroup {
public:
    explicit TabGroup(int32_t capacity);
    // 0 when the group is full; the group is stored in the control (a combo box's in its text
    // part, where its Tab key is typed).
    int32_t Add(BaseWidget* control);
    // The compound control is the member, but its edit box gets the group, so that the Tab key
    // typed there reaches it; given a combo box as the edit box, its text part gets it.
    int32_t AddCompound(BaseWidget* control, BaseWidget* editBox);
    // The member's index, which becomes current; the count when it is not a member; 0 when empty.
    int32_t IndexOf(const BaseWidget* control);
    // The next visible member after the current one, wrapping, gets the focus.
    void FocusNext();
    int32_t Count() const { return static_cast<int32_t>(members.size()); }
    int32_t Current() const { return current; }

private:
    size_t capacity;
    std::vector<BaseWidget*> members;
    int32_t current = 0;
};
