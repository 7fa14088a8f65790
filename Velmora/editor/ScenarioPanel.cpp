// The scenario panel.
#include "Velmora/editor/ScenarioPanel.h"

#include "Velmora/editor/ScenarioTree.h"

namespace {

constexpr int32_t kTreeX = 490, kTreeY = 140, kTreeW = 290, kTreeH = 380;

} // namespace

ScenarioPanel::ScenarioPanel(BaseWindow* parent, EditorDocument& document, EditorMap* map) : EditorPanel(parent)
{
    m_tree = new ScenarioTree(parent, document, map, kTreeX, kTreeY, kTreeW, kTreeH);
    m_tree->Conceal();
}

void ScenarioPanel::Hide() { m_tree->Conceal(); }

void ScenarioPanel::Show(EditorMapObject*)
{
    m_tree->Rebuild(m_view);
}

void ScenarioPanel::SetView(int32_t view)
{
    if (view < 0 || view >= ScenarioTree::kViews)
        return;
    m_view = view;
    m_tree->Rebuild(view);
}

int32_t ScenarioPanel::HandleCommand(int32_t command, int32_t)
{
    if ((command & 0xFFFF) != ScenarioTree::kId)
        return 0;
    m_tree->OnNodeChosen(m_view);
    return 1;
}
