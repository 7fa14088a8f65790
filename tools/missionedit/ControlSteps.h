// The controls of a dialog or panel as the tool prints and drives them: the control lines, the
// entries of a combo or list box, and a choice made as a click makes it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BaseWindow;
class EditBox;
class TreeList;
class TreeNode;

namespace missionedit {

// `colour=0xNNNNNN`: the box's text colour as the toolkit stores it.
std::string ColourWord(const EditBox* box);

// `ctl ID KIND X Y STATE "TEXT"` per revealed control and `label X Y "TEXT"` per revealed static
// text of root, in creation order; X Y relative to root.
void PrintControls(BaseWindow* root);
// The same for those of root's windows only (a side panel's), in the order given.
void PrintControls(BaseWindow* root, const std::vector<BaseWindow*>& windows);
// `item ID INDEX DATA "TEXT"` per entry of the combo, list or selector control (named ID).
void PrintItems(BaseWindow* root, BaseWindow* control, const std::string& id);
// Chooses the entry INDEX, data=N or TEXT as a click does; prints `picked ID INDEX DATA "TEXT"`.
void PickItem(BaseWindow* root, BaseWindow* control, const std::string& id, const std::string& choice);

// Types text into the edit box or spin control as keys do (the box emptied first) and prints
// `field ID "TEXT" colour=...`; false when the control takes no text.
bool TypeInto(BaseWindow* control, const std::string& id, const std::string& text);

// Every node of the tree depth first from the roots, a node before its children, whether shown or
// folded away; each with its depth (roots 0).
std::vector<std::pair<TreeNode*, int32_t>> AllNodes(const TreeList& tree);

} // namespace missionedit
