// The statement editor's rows as controls: built from the rows' data, choices passed back to it.
#include "Velmora/editor/StatementControls.h"

#include <algorithm>
#include <string>

#include "Pravel/Bevel.h"
#include "Pravel/BaseWidget.h"
#include "Pravel/ComboBox.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/Scroller.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/editor/StatementEditor.h"

namespace {

// Shows the statement editor's rows as windows holding selectors, lists and a time field, and
// carries choices back into its data. A choice goes from a RowWindow through RowCommand into the
// editor's rows; Sync then copies the rows into the controls and Layout arranges them in pages.
// The editor's rows are the master copy, and the controls are refilled from them. m_syncing stops
// changes made by Sync from being taken as the user's, and m_laying does the same for the scroller
// during Layout.
constexpr uint32_t kWhite = 0xFFFFFF;
// Rows start below the "If" label; statement rows stand a little in.
constexpr int32_t kIfY = 20, kStatementX = 10, kRowMargin = 15;
// "End." and the Test button below the last row.
constexpr int32_t kFootHeight = 25;

// A row: its ground and a bevelled frame, sunken while pressed (a click on the ground toggles it).
class RowFrame : public BaseWidget {
public:
    // The height of 30 is only a start; Layout sets it from the controls the row shows.
    RowFrame(BaseWindow* parent, int32_t x, int32_t y, int32_t w) : BaseWidget(parent, -1, x, y, w, 30, 0) {}
    void WMLButtonDown(int32_t, int32_t) override
    {
        pressed = !pressed;
        InvalidateWin(parent ? parent : this);
    }
    void DrawBody(GxImage3* target) override
    {
        if (!layer || !target)
            return;
        // The saved state keeps this fill mode and colour from reaching whatever is drawn next on
        // the layer.
        layer->PushDrawState();
        layer->SetFillMode(2);
        layer->SetBackColor(StatementControls::kRowColour);
        layer->FillRectangle(target, 0, 0, w - 1, h - 1);
        layer->PopDrawState();
        DrawBevel(target, 0xB0B0B0, 0, 0, 0, w - 1, h - 1, 3, pressed ? kBevelSunken : kBevelRaised);
    }
};

// An expression row: hands its controls' choices to the editor with its place in the column.
class RowWindow : public RowFrame {
public:
    // The index is fixed for the row's life. It stays right because Sync adds and removes
    // expression rows only at the end.
    RowWindow(StatementControls* owner, size_t index, int32_t x, int32_t y, int32_t w) : RowFrame(owner, x, y, w), m_owner(owner), m_index(index) {}
    int32_t handleCommand(int32_t id, intptr_t value) override
    {
        // Only a changed choice (5) reaches the rows; typing is read when the rows are built.
        if (value != DropDownSelector::kChosen)
            return 0;
        m_owner->RowCommand(m_index, id & 0xFFFF);
        return 1;
    }

private:
    StatementControls* m_owner;
    size_t m_index;
};

// The time field of an expression row: what is typed goes to the row at once.
class RowTimeField : public TimeField {
public:
    RowTimeField(StatementControls* owner, size_t index, BaseWindow* row)
        : TimeField(row, StatementControls::kTime, 0, 0, 60, 20, nullptr, GetDefaultFont(), 0, 0), m_owner(owner), m_index(index)
    {
    }
    void OnTextChanged() override
    {
        // The base class handles the change first, so GetText below is read after its work.
        TimeField::OnTextChanged();
        m_owner->RowTimeTyped(m_index, GetText());
    }

private:
    StatementControls* m_owner;
    size_t m_index;
};

DropDownSelector* Selector(BaseWindow* row, int32_t id, const std::vector<std::string>& entries)
{
    auto* s = new DropDownSelector(row, id, 0, 0, GetDefaultFont(), kWhite, 1, 1, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        s->AddItem(entries[i].c_str(), static_cast<int32_t>(i));
    return s;
}

// Brings a selector in line with its data and rebuilds the entries only when needed. With the same
// three entries and chosen 2 it just selects 2; with chosen -1 while something is selected, it
// rebuilds the list to clear the selection.
void ShowSelector(DropDownSelector* s, const RowSelector& data)
{
    bool same = s->EntryCount() == static_cast<int32_t>(data.entries.size());
    for (int32_t i = 0; same && i < s->EntryCount(); ++i)
        same = s->Entry(i) == data.entries[static_cast<size_t>(i)];
    const bool chosen = data.chosen >= 0 && data.chosen < s->EntryCount();
    // Entries made again also take back a choice the rows no longer hold.
    if (!same || (!chosen && s->GetSelectedIndex() >= 0)) {
        s->RemoveAllItems();
        for (size_t i = 0; i < data.entries.size(); ++i)
            s->AddItem(data.entries[i].c_str(), static_cast<int32_t>(i));
    }
    // Tested again because the count may have changed: with 2 old entries, 4 new ones and chosen
    // 3, the first test fails and this one passes.
    if (data.chosen >= 0 && data.chosen < s->EntryCount())
        s->SelectByIndex(data.chosen);
    s->Enable(data.enabled ? 1 : 0);
    data.shown ? s->Reveal() : s->Conceal();
}

void ShowList(ComboBox* c, const RowObjectList& data)
{
    bool same = c->GetItemCount() == static_cast<int32_t>(data.items.size());
    char text[ComboBox::kMaxChoiceText + 1];
    for (size_t i = 0; same && i < data.items.size(); ++i) {
        c->GetItemText(static_cast<int32_t>(i), text, sizeof text);
        // The data is compared as well as the text, since two different items may carry the same
        // name.
        same = c->GetItemData(static_cast<int32_t>(i)) == data.items[i].data && data.items[i].text == text;
    }
    if (!same) {
        c->RemoveAllItems();
        for (const StatementItem& item : data.items)
            c->AddItem(item.text.c_str(), nullptr, 0, 0, 0, item.data);
    }
    // The two lowest style bits are cleared and set anew, so a list can change between typing and
    // choosing only as its row changes.
    c->style = (c->style & ~3) | (data.typing ? 2 : ComboBox::kDropDownList);
    if (data.chosen >= 0 && data.chosen < c->GetItemCount())
        c->SelectItem(data.chosen);
    // Set after the selection, so the row's own text has the last word over the selected item's.
    if (c->text)
        c->text->SetText(data.text.c_str());
    data.shown ? c->Reveal() : c->Conceal();
}

ComboBox* ObjectList(BaseWindow* row, int32_t id)
{
    ComboBox* c = PanelComboBox(row, id, 0, 0, 130, 160, true);
    return c;
}

} // namespace

StatementControls::StatementControls(BaseWindow* parent, StatementEditor& editor, int32_t x, int32_t y, int32_t w, int32_t h)
    : BaseWindow(parent, "Statement", x, y, w, h, -1), m_editor(editor)
{
    parent->AddChild(this);
    m_if = PanelLabel(this, 0, kIfY, "If", kWhite);
    m_scroller = new Scroller(this, w - kRowMargin, 0, kRowMargin, h, 0, -1, 1, nullptr, "simpleu.bmp", "simpled.bmp", nullptr, 1, 1);
    m_scroller->Conceal();
    // Comes last because Sync ends in Layout, which uses both m_if and m_scroller.
    Sync();
}

// Makes one row with all its controls at 0, 0. The order they are created in matters: Layout walks
// the row's children in that order and places them from left to right.
void StatementControls::AddExpression()
{
    Expression e;
    const ExpressionRow blank;
    // The size before push_back is the index the new row will have.
    e.row = new RowWindow(this, m_expressions.size(), 0, 0, w - kRowMargin);
    e.negation = Selector(e.row, kNegation, blank.negation.entries);
    e.open = Selector(e.row, kOpen, blank.open.entries);
    e.function = Selector(e.row, kFunction, blank.function.entries);
    e.first = ObjectList(e.row, kFirst);
    e.middle = PanelLabel(e.row, 0, 0, "", kWhite);
    e.op = Selector(e.row, kOperator, blank.op.entries);
    e.second = ObjectList(e.row, kSecond);
    e.time = new RowTimeField(this, m_expressions.size(), e.row);
    StylePanelBox(e.time, kRowColour);
    e.close = Selector(e.row, kClose, blank.close.entries);
    e.connective = Selector(e.row, kConnective, blank.connective.entries);
    // A row added while the window is loaded has to load its own objects here.
    if (!unloaded)
        e.row->loadMemObjects();
    m_expressions.push_back(e);
}

void StatementControls::AddStatement()
{
    Statement s;
    // Narrower by its indent, so its right edge meets that of the expression rows: with w 300 both
    // end at 285.
    s.row = new RowFrame(this, kStatementX, 0, w - kRowMargin - kStatementX);
    s.name = Selector(s.row, kStatement, StatementRow().statement.entries);
    if (!unloaded)
        s.row->loadMemObjects();
    m_statements.push_back(s);
}

// Copies one row's data into its controls. The index is not checked, so it must be valid both in
// the editor's rows and in m_expressions.
void StatementControls::SyncExpression(size_t index)
{
    const ExpressionRow& r = m_editor.Rows()[index];
    Expression& e = m_expressions[index];
    ShowSelector(e.negation, r.negation);
    ShowSelector(e.open, r.open);
    ShowSelector(e.function, r.function);
    ShowList(e.first, r.first);
    e.middle->SetText(r.middle.c_str());
    r.middleShown ? e.middle->Reveal() : e.middle->Conceal();
    ShowSelector(e.op, r.op);
    ShowList(e.second, r.second);
    e.time->SetText(r.time.c_str());
    r.timeShown ? e.time->Reveal() : e.time->Conceal();
    ShowSelector(e.close, r.close);
    ShowSelector(e.connective, r.connective);
}

// Matches the number of row windows to the data, fills them, then lays them out. Existing windows
// are kept and refilled, not made anew.
void StatementControls::Sync()
{
    m_syncing = true;
    const size_t rows = m_editor.Rows().size();
    while (m_expressions.size() > rows) {
        delete m_expressions.back().row;
        m_expressions.pop_back();
    }
    if (m_expressions.size() < rows) {
        while (m_expressions.size() < rows)
            AddExpression();
        // Statement rows stay last among the children, as they stand on screen.
        for (const Statement& st : m_statements) {
            children.Remove(st.row);
            children.Append(st.row);
        }
    }
    const size_t statements = m_editor.StatementRows().size();
    while (m_statements.size() > statements) {
        delete m_statements.back().row;
        m_statements.pop_back();
    }
    while (m_statements.size() < statements)
        AddStatement();
    // Revealing comes before the filling below, because it also shows controls that a row's data
    // wants concealed.
    if (visible) {
        for (const Expression& e : m_expressions)
            e.row->Reveal();
        for (const Statement& s : m_statements)
            s.row->Reveal();
    }
    for (size_t i = 0; i < rows; ++i)
        SyncExpression(i);
    for (size_t i = 0; i < statements; ++i) {
        const RowSelector& name = m_editor.StatementRows()[i].statement;
        ShowSelector(m_statements[i].name, name);
        // ShowSelector has just enabled the selector as its data says; the statement's name is for
        // display, so it is disabled again.
        m_statements[i].name->Enable(0);
    }
    m_syncing = false;
    // Row heights depend on which controls are now visible, so the layout has to follow the
    // filling.
    Layout();
}

// Stores typed values in the rows. Both sizes bound the loop, since the editor may hold more or
// fewer rows than there are windows.
void StatementControls::Collect()
{
    for (size_t i = 0; i < m_expressions.size() && i < m_editor.Rows().size(); ++i) {
        ExpressionRow& r = m_editor.Rows()[i];
        const Expression& e = m_expressions[i];
        if (r.timeShown)
            r.time = e.time->GetText();
        // Unchanged text is left alone, so an item picked from the list does not go through
        // ChooseText.
        if (r.second.typing && e.second->text && e.second->text->GetText() != r.second.text)
            r.second.ChooseText(e.second->text->GetText());
    }
}

// Writes one control's new choice into its row, then syncs every row, as a choice can change what
// other controls offer or show.
void StatementControls::RowCommand(size_t row, int32_t id)
{
    if (m_syncing || row >= m_expressions.size() || row >= m_editor.Rows().size())
        return;
    ExpressionRow& r = m_editor.Rows()[row];
    const Expression& e = m_expressions[row];
    switch (id) {
    case kNegation: r.negation.chosen = e.negation->GetSelectedIndex(); break;
    case kFunction: m_editor.ChooseFunction(row, e.function->GetSelectedIndex()); break;
    case kFirst: m_editor.ChooseFirst(row, e.first->GetSelectedIndex()); break;
    case kOperator: r.op.chosen = e.op->GetSelectedIndex(); break;
    case kSecond:
        // An index outside the items leaves the row as it was; otherwise index and text change
        // together, as ShowList sets both.
        if (const int32_t chosen = e.second->GetSelectedIndex(); chosen >= 0 && static_cast<size_t>(chosen) < r.second.items.size()) {
            r.second.chosen = chosen;
            r.second.text = r.second.items[static_cast<size_t>(chosen)].text;
        }
        break;
    case kConnective:
        // Typed values are stored first, because the Sync below writes the rows' data over the
        // fields.
        Collect();
        m_editor.ChooseConnective(row, e.connective->GetSelectedIndex());
        break;
    default: return;
    }
    Sync();
}

void StatementControls::RowTimeTyped(size_t row, const std::string& text)
{
    // No Sync follows, since the field already shows the text. The m_syncing test keeps text set
    // by Sync from being written back.
    if (!m_syncing && row < m_editor.Rows().size())
        m_editor.Rows()[row].time = text;
}

void StatementControls::Reveal()
{
    BaseWindow::Reveal();
    // Revealing reaches every child: the rows put back what their function conceals.
    Sync();
}

// Works in three passes: each row's controls are placed, which gives its height; the rows are
// divided into pages; then the page at m_position is shown and the other rows concealed.
void StatementControls::Layout()
{
    // Each row's controls left to right, a new line where the next would pass the row's right edge.
    auto layRow = [](BaseWindow* row) {
        int32_t cx = 5, cy = 5, tallest = 0;
        for (size_t i = 0; i < row->children.Count(); ++i) {
            BaseWindow* c = row->children.At(i);
            if (!c->visible)
                continue;
            // In a row 285 wide, a control 90 wide at cx 200 would need 293, so it moves to a new
            // line. The test of cx keeps a control wider than the row from leaving an empty line
            // before it.
            if (cx + c->w + 3 > row->w && cx > 5) {
                cx = 5;
                cy += tallest + 2;
                tallest = 0;
            }
            c->MoveWindow(cx, cy, -1, -1);
            cx += c->w + 3;
            tallest = std::max(tallest, c->h);
        }
        // One line of controls 20 tall gives 5 + 20 + 10 = 35.
        row->MoveWindow(-1, -1, -1, cy + tallest + 10);
    };
    struct Placed {
        BaseWindow* row;
        int32_t x;
        bool statement;
    };
    std::vector<Placed> all;
    for (const Expression& e : m_expressions)
        all.push_back({e.row, 0, false});
    for (const Statement& st : m_statements)
        all.push_back({st.row, kStatementX, true});
    for (const Placed& p : all)
        layRow(p.row);
    // Pages: a row that would pass the foot starts the next one, which fills from the top.
    const int32_t first = kIfY + std::max(m_if->h, 15);
    std::vector<size_t> starts{0};
    int32_t running = first;
    for (size_t i = 0; i < all.size(); ++i) {
        // With h 200, first 35 and rows of 60, the third would reach 215 and so starts page 1. The
        // second test gives each page at least one row, even one taller than the window.
        if (running + all[i].row->h > h && i > starts.back()) {
            starts.push_back(i);
            running = 0;
        }
        running += all[i].row->h;
    }
    // The foot gets a position of its own when it does not fit under the last page's rows: with h
    // 200, running 180 needs 205, so last grows by one.
    const int32_t last = static_cast<int32_t>(starts.size()) - 1 + (running + kFootHeight > h ? 1 : 0);
    m_laying = true;
    // Rows may have gone since the last layout, leaving the old position past the end.
    m_position = std::clamp(m_position, 0, last);
    if (last > 0) {
        m_scroller->SetRange(1, 1, 0, last);
        m_scroller->SetPosition(m_position);
        if (visible && !m_scroller->visible)
            m_scroller->Reveal();
    } else {
        m_scroller->Conceal();
    }
    m_laying = false;
    m_position == 0 && visible ? m_if->Reveal() : m_if->Conceal();
    // On the extra position for the foot there is no start, so from lies past every row and all
    // are concealed.
    const size_t from = static_cast<size_t>(m_position) < starts.size() ? starts[static_cast<size_t>(m_position)] : all.size();
    int32_t top = m_position == 0 ? first : 0;
    // Stays set once a row does not fit, so a shorter row further down cannot slip in ahead of it.
    bool full = false;
    for (size_t i = 0; i < all.size(); ++i) {
        const Placed& p = all[i];
        const int32_t bottom = top + p.row->h;
        // An expression row fits while its bottom stays within; a statement row only below an expression row that fits.
        full = full || (i >= from && (p.statement ? bottom >= h : bottom > h));
        if (i < from || full) {
            p.row->Conceal();
            continue;
        }
        p.row->MoveWindow(p.x, top, -1, -1);
        if (visible && !p.row->visible) {
            // Revealing a row reaches its fields: they are set again from the row's data.
            p.row->Reveal();
            if (!p.statement)
                SyncExpression(i);
            else
                m_statements[i - m_expressions.size()].name->Enable(0);
        }
        top = bottom;
    }
    m_footShown = last == 0 || m_position == last;
    // Measured in the parent's coordinates and held to the window's height: y 100, top 155 and h
    // 200 give 255.
    m_bottom = y + std::min(top, h);
    // Called last, so the listener finds m_footShown and m_bottom already set for this layout.
    if (laidOut)
        laidOut();
}

int32_t StatementControls::handleScroll(int32_t position, intptr_t)
{
    // Layout's own changes to the scroller are answered but not acted on; otherwise Layout could
    // be entered again halfway through.
    if (m_laying)
        return 1;
    m_position = position;
    Layout();
    return 1;
}
