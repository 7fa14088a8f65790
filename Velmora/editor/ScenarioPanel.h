// The side column while nothing is selected: the scenario tree in one of five views chosen with a
// row of tabs, and in the goals view a filter naming the driveable platform whose goals it shows.
#pragma once
#include <cstdint>

#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditorDocument;
class EditorMap;
class ScenarioTree;
class TabButton;

class ScenarioPanel : public EditorPanel {
public:
    enum : int32_t { kFilter = 9100, kTabs = 8300 };

    // map: the editor map a choice in the tree selects on (null: none).
    ScenarioPanel(BaseWindow* parent, EditorDocument& document, EditorMap* map);

    void Hide() override;
    int32_t Apply(EditorMapObject*) override { return 1; }
    // Rebuilds the tree for the view shown; the goals view fills the filter first.
    void Show(EditorMapObject* object) override;
    // The tree's choice (8200), a tab (8300, the value its index), a filter picked (9100, 5).
    int32_t HandleCommand(int32_t command, int32_t value) override;

    int32_t View() const { return m_view; }
    ScenarioTree* Tree() const { return m_tree; }

private:
    void FillFilter();

    EditorDocument& m_document;
    TabButton* m_tabs = nullptr;
    ScenarioTree* m_tree = nullptr;
    ComboBox* m_filter = nullptr;
    int32_t m_view = 0;
};
