// Tab focus groups.
#include "Pravel/TabGroup.h"

#include <algorithm>

#include "Pravel/BaseWidget.h"
#include "Pravel/ComboBox.h"

// A negative capacity counts as 0, and such a group refuses every control.
TabGroup::TabGroup(int32_t groupCapacity) : capacity(static_cast<size_t>(std::max(0, groupCapacity))) { members.reserve(capacity); }

int32_t TabGroup::Add(BaseWidget* control)
{
    return AddCompound(control, control);
}

// Members are held by bare pointer, so a control has to stay alive while the group is in use. A
// null editBox still adds the member.
int32_t TabGroup::AddCompound(BaseWidget* control, BaseWidget* editBox)
{
    if (!control || members.size() >= capacity)
        return 0;
    members.push_back(control);
    // A combo box takes its keys in its text part, which asks the group for the next member.
    if (auto* combo = dynamic_cast<ComboBox*>(editBox); combo && combo->text)
        editBox = combo->text;
    if (editBox)
        editBox->tabGroup = this;
    return 1;
}

int32_t TabGroup::IndexOf(const BaseWidget* control)
{
    if (members.empty())
        return 0;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i] == control) {
            current = static_cast<int32_t>(i);
            return current;
        }
    return Count();
}

void TabGroup::FocusNext()
{
    const int32_t n = Count();
    if (n == 0)
        return;
    // The search starts after the current member and meets that member itself at step n, so a lone
    // visible member gets the focus again. With n = 3 and current = 2 the order begins 0, 1, 2.
    for (int32_t step = 1; step <= 2 * n - 1; ++step) {
        const int32_t i = (current + step) % n;
        if (members[static_cast<size_t>(i)]->visible) {
            current = i;
            SetFocusWindow(members[static_cast<size_t>(i)]);
            return;
        }
    }
}
