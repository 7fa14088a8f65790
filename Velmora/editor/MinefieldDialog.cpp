// The minefield dialog.
#include "Velmora/editor/MinefieldDialog.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/TabGroup.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/missions/EntityLookups.h"

namespace {

// Collects the size, mine type, depth and side of a minefield and writes them into the caller's
// MinefieldRequest. The constructor lays out the controls and fills the two combo boxes. Validate
// gathers the typed texts and selected rows, has CheckMinefieldEntries judge them together, and
// fills the request after that, so a refused entry leaves the request as it was.
constexpr int32_t kEditStyle = 0x50010080;
constexpr int32_t kComboStyle = 0x50200003;
constexpr int32_t kMineCategory = 7;

} // namespace

MinefieldDialog::MinefieldDialog(BaseWindow* owner, MinefieldRequest* request, const GameDatabase* db)
    : FramedDialog(owner, 1, 9900, 400, 340), m_request(request)
{
    DialogLabel(this, 200, 20, 466, StaticText::kAlignCentre);
    DialogLabel(this, 30, 70, 467);
    m_columns = DialogEditBox(this, kColumns, 210, 70, 70, 20, kEditStyle);
    DialogLabel(this, 30, 110, 468);
    m_rows = DialogEditBox(this, kRows, 210, 110, 70, 20, kEditStyle);
    DialogLabel(this, 30, 150, 469);
    m_mineType = DialogComboBox(this, kMineType, kComboStyle, 210, 150, 160, 160);
    if (db) {
        ComboItemSink mines(m_mineType);
        FillEntityListByClassType(*db, mines, kMineCategory);
    }
    DialogLabel(this, 30, 190, 471);
    m_depth = DialogEditBox(this, kDepth, 210, 190, 70, 20, kEditStyle);
    DialogLabel(this, 30, 230, 470);
    m_side = DialogComboBox(this, kSide, kComboStyle, 210, 230, 160, 160);
    // Sides 0 to 7 and then the extra item 8 are added in rising order. Validate stores the
    // selected row itself as the side, so row and side number must stay equal.
    for (int32_t side = 0; side < 8; ++side) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d", EditorText(317), side);
        m_side->AddItem(text, nullptr, 0, 0, 0, side);
    }
    m_side->AddItem(EditorText(513), nullptr, 0, 0, 0, 8);
    m_tabs = std::make_unique<TabGroup>(5);
    for (BaseWidget* control : {static_cast<BaseWidget*>(m_columns), static_cast<BaseWidget*>(m_rows), static_cast<BaseWidget*>(m_mineType),
                                static_cast<BaseWidget*>(m_side), static_cast<BaseWidget*>(m_depth)})
        m_tabs->Add(control);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_columns);
}

MinefieldDialog::~MinefieldDialog() = default;

int32_t MinefieldDialog::Validate()
{
    if (!m_request)
        return 1;
    MinefieldEntries entries;
    entries.columns = m_columns->GetText();
    entries.rows = m_rows->GetText();
    entries.depth = m_depth->GetText();
    entries.mineIndex = m_mineType->GetSelectedIndex();
    entries.sideIndex = m_side->GetSelectedIndex();
    // A nonzero result is the id of the text that explains the refusal. Returning 0 afterwards
    // keeps the dialog open for a correction.
    if (const int32_t refusal = CheckMinefieldEntries(entries)) {
        EditorDialogBox(refusal);
        return 0;
    }
    m_request->columns = static_cast<int32_t>(ReadTypedCount(entries.columns));
    m_request->rows = static_cast<int32_t>(ReadTypedCount(entries.rows));
    // The mine type is taken from the item's data, not from its row, because the rows come from
    // the database. This is read after the check has accepted the selected index.
    m_request->mineEntity = static_cast<uint32_t>(m_mineType->GetItemData(entries.mineIndex));
    m_request->depth = static_cast<int32_t>(ReadTypedCount(entries.depth));
    m_request->side = static_cast<uint32_t>(entries.sideIndex);
    return 1;
}
