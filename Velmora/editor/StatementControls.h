// The statement editor's rows on screen: per expression row its drop-down choices, object lists
// and time field, per statement row its name, laid out in the editor's column. The rows' data
// stays in the StatementEditor; these controls show it and pass the author's choices back to it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class ComboBox;
class DropDownSelector;
class Scroller;
class StatementEditor;
class StaticText;
class TimeField;

class StatementControls : public BaseWindow {
public:
    enum : int32_t {
        kNegation = 37000, kOpen = 33800, kFunction = 33100, kFirst = 36000, kOperator = 0, kSecond = 33400,
        kTime = 38000, kClose = 33900, kConnective = 34000, kStatement = 33700,
    };
    static constexpr uint32_t kRowColour = 0x636363;

    // x y w h in the parent's (screen) coordinates.
    StatementControls(BaseWindow* parent, StatementEditor& editor, int32_t x, int32_t y, int32_t w, int32_t h);

    // Shows the rows as they now stand (after a parse, or a step that changed them).
    void Sync();
    // What was typed into the object lists and time fields, into the rows (before a build).
    void Collect();
    // Below the last row shown, in screen coordinates.
    int32_t Bottom() const { return m_bottom; }
    // Told when the rows' layout moved (the owner places what stands below them).
    std::function<void()> laidOut;

    // Whether "End." and the Test button stand below the rows (no scroll bar, or scrolled to the end).
    bool FootShown() const { return m_footShown; }
    Scroller* ScrollBar() const { return m_scroller; }
    // The window of expression row `row` (from 0), for a look at where it stands.
    BaseWindow* ExpressionRowWindow(size_t row) const { return row < m_expressions.size() ? m_expressions[row].row : nullptr; }

    void Reveal() override;
    int32_t handleScroll(int32_t position, intptr_t source) override;
    // A choice in row `row` (from 0) by control `id`.
    void RowCommand(size_t row, int32_t id);
    // Text typed into row `row`'s time field.
    void RowTimeTyped(size_t row, const std::string& text);

private:
    struct Expression {
        BaseWindow* row = nullptr;
        DropDownSelector* negation = nullptr;
        DropDownSelector* open = nullptr;
        DropDownSelector* function = nullptr;
        ComboBox* first = nullptr;
        StaticText* middle = nullptr;
        DropDownSelector* op = nullptr;
        ComboBox* second = nullptr;
        TimeField* time = nullptr;
        DropDownSelector* close = nullptr;
        DropDownSelector* connective = nullptr;
    };
    struct Statement {
        BaseWindow* row = nullptr;
        DropDownSelector* name = nullptr;
    };
    void AddExpression();
    void AddStatement();
    void SyncExpression(size_t index);
    void Layout();

    StatementEditor& m_editor;
    StaticText* m_if = nullptr;
    std::vector<Expression> m_expressions;
    std::vector<Statement> m_statements;
    int32_t m_bottom = 0;
    bool m_syncing = false;
    Scroller* m_scroller = nullptr;
    int32_t m_position = 0;
    bool m_laying = false;
    bool m_footShown = true;
};
