// The scenario panel.
#include "Velmora/editor/ScenarioPanel.h"

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/TabButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/ScenarioTree.h"

namespace {

// Presents the scenario tree under a row of tabs, with a list of driveable platforms above it in
// view 2. Each command ends in the tree: a tab sets m_view and rebuilds, a filter choice writes
// the tree's platformFilter and rebuilds, and a chosen node is passed to OnNodeChosen. Since
// m_view and platformFilter outlive Hide, Show comes back to the same view and filter.
constexpr int32_t kAllPlatformsText = 1309;
// Left and right of each tab inside the row, 25 pixels high.
constexpr int32_t kTabEdges[ScenarioTree::kViews][2] = {{0, 50}, {50, 115}, {115, 175}, {175, 230}, {230, 285}};

} // namespace

ScenarioPanel::ScenarioPanel(BaseWindow* parent, EditorDocument& document, EditorMap* map) : EditorPanel(parent), m_document(document)
{
    {
        ArchiveScope editor("missioneditor");
        m_tabs = new TabButton(parent, kTabs, 490, 505, 285, 25, "tab.bmp", ScenarioTree::kViews, 0);
    }
    // Both edges are scaled instead of a width, so neighbouring tabs meet exactly: tab 0 ends and
    // tab 1 starts at 50, which scale to the same pixel.
    for (int32_t i = 0; i < ScenarioTree::kViews; ++i) {
        int32_t left = kTabEdges[i][0], top = 0, right = kTabEdges[i][1], bottom = 25;
        ScaleToScreen(&left, &top, nullptr);
        ScaleToScreen(&right, &bottom, nullptr);
        m_tabs->SetTabRect(i, left, top, right, bottom);
    }
    m_tree = new ScenarioTree(parent, document, map, 495, 140, 280, 370);
    m_filter = PanelComboBox(parent, kFilter, 495, 110, 200, 150, true);
    Hide();
}

void ScenarioPanel::Hide()
{
    m_tree->Conceal();
    m_tabs->Conceal();
    m_filter->Conceal();
}

void ScenarioPanel::FillFilter()
{
    m_filter->Reveal();
    m_filter->RemoveAllItems();
    m_document.objects.PushCursor();
    m_document.objects.Rewind();
    // The item data is the hull id, because the tree compares platformFilter with a goal's
    // driveableHullId.
    while (EditorMapObject* o = m_document.objects.Next())
        if (o->GetKind() == kEditorPlatform && static_cast<EditorPlatform*>(o)->driveable)
            m_filter->AddItem(o->GetName() ? o->GetName() : "", nullptr, 0, 0, 0, static_cast<EditorPlatform*>(o)->hullId);
    m_document.objects.PopCursor();
    // The tree reads -1 as no filter.
    m_filter->AddItem(EditorText(kAllPlatformsText), nullptr, 0, 0, 0, -1);
    // The choice is found again by hull id, since an index means nothing after refilling.
    const int32_t chosen = m_filter->FindItemByData(m_tree->platformFilter, 0);
    if (chosen >= 0)
        m_filter->SelectItem(chosen);
}

void ScenarioPanel::Show(EditorMapObject*)
{
    if (m_view == 2)
        FillFilter();
    m_tree->Rebuild(m_view);
    m_tree->Reveal();
    m_tabs->Reveal();
}

int32_t ScenarioPanel::HandleCommand(int32_t command, int32_t value)
{
    const int32_t id = command & 0xFFFF;
    if (id == ScenarioTree::kId) {
        m_tree->OnNodeChosen(m_view);
        return 1;
    }
    // The range check matters because the value is kept as the view.
    if (id == kTabs && value >= 0 && value < ScenarioTree::kViews) {
        m_view = value;
        m_tabs->SelectTab(value);
        if (m_view == 2)
            FillFilter();
        else
            m_filter->Conceal();
        m_tree->Rebuild(m_view);
        return 1;
    }
    if (id == kFilter && value == ComboBox::kItemChosen) {
        const int32_t picked = m_filter->GetSelectedIndex();
        if (picked >= 0)
            m_tree->platformFilter = m_filter->GetItemData(picked);
        m_tree->Rebuild(m_view);
        return 1;
    }
    return 0;
}
