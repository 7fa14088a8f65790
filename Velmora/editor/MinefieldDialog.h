// The minefield dialog: columns, rows, mine type, depth and side of the field the map's band
// spans; it stays open until they make a field of at most 100 mines or it is cancelled.
#pragma once
#include <cstdint>
#include <memory>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorAreaTools.h"

class ComboBox;
class EditBox;
class GameDatabase;
class TabGroup;

class MinefieldDialog : public FramedDialog {
public:
    enum : int32_t { kColumns = 100, kRows = 200, kMineType = 300, kDepth = 400, kSide = 500 };

    // Without a request the dialog accepts at once; without a database it lists no mine types.
    MinefieldDialog(BaseWindow* owner, MinefieldRequest* request, const GameDatabase* db);
    ~MinefieldDialog() override;

    // Refuses with 680, 472, 473, 474 or 475 (in that order); else fills the request.
    int32_t Validate() override;

private:
    MinefieldRequest* m_request;
    EditBox* m_columns = nullptr;
    EditBox* m_rows = nullptr;
    EditBox* m_depth = nullptr;
    ComboBox* m_mineType = nullptr;
    ComboBox* m_side = nullptr;
    std::unique_ptr<TabGroup> m_tabs;
};
