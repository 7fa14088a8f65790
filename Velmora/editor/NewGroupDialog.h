// A new group: its owner, name and three values, made on OK; from the editor's Options menu it
// takes the ungrouped platforms and goal markers of the selection.
#pragma once
#include <cstdint>

#include "Pravel/FramedDialog.h"

class ComboBox;
class EditBox;
class EditControl;
class EditorDocument;
class EditorGroup;
class EditorMapObject;

// The driveable platforms (name, hull id) and then "none" (text 1309, -1).
void FillOwnerChoice(EditorDocument& document, ComboBox* box);
// A group value's spin control, 0 to 100, showing value; and the value it shows.
EditControl* GroupValueControl(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t value);
int32_t GroupValueOf(EditControl* control);
// The group id of a platform or goal marker; 0 for other kinds, which never join a group here.
int32_t GroupIdOf(EditorMapObject* object);

class NewGroupDialog : public FramedDialog {
public:
    enum : int32_t { kOwner = 1400, kName = 200, kFirst = 300, kSecond = 900, kThird = 1000 };
    static constexpr int32_t kMaxName = 256;

    NewGroupDialog(BaseWindow* owner, EditorDocument& document, bool addSelection);
    // Refuses an empty name (446), a name a group has (447) or one holding a quote or line break
    // (1750); otherwise makes the group.
    int32_t Validate() override;

    // The group made on OK.
    EditorGroup* made = nullptr;

private:
    EditorDocument& m_document;
    bool m_addSelection;
    ComboBox* m_owner = nullptr;
    EditBox* m_name = nullptr;
    EditControl* m_values[3] = {};
};
