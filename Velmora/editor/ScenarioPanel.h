// The side column while nothing is selected: the scenario tree in the view last chosen.
#pragma once
#include <cstdint>

#include "Velmora/editor/EditorPanel.h"

class EditorDocument;
class EditorMap;
class ScenarioTree;

class ScenarioPanel : public EditorPanel {
public:
    // map: the editor map a choice in the tree selects on (null: none).
    ScenarioPanel(BaseWindow* parent, EditorDocument& document, EditorMap* map);

    void Hide() override;
    int32_t Apply(EditorMapObject*) override { return 1; }
    // Rebuilds the tree for the view shown.
    void Show(EditorMapObject* object) override;
    // The tree's choice (command 8200).
    int32_t HandleCommand(int32_t command, int32_t value) override;

    // Shows view 0-4.
    void SetView(int32_t view);
    int32_t View() const { return m_view; }
    ScenarioTree* Tree() const { return m_tree; }

private:
    ScenarioTree* m_tree = nullptr;
    int32_t m_view = 0;
};
