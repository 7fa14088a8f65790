// The choice of a top-level group of the mission, for a goal to bring in when it fires.
#pragma once
#include <cstdint>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditorDocument;

class GroupChoiceDialog : public FramedDialog {
public:
    enum : int32_t { kGroups = 500 };

    GroupChoiceDialog(BaseWindow* owner, EditorDocument& document);
    // OK keeps the dialog open until a group is chosen (no message).
    int32_t Validate() override;

    // The chosen group's id after OK, else -1.
    int32_t groupId = -1;

private:
    EditorMenuBarLock m_lock;
    ComboBox* m_groups = nullptr;
};
