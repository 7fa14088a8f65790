// The goal statement editor: a goal's condition as rows of choices (never typed script), built into
// the goal language's text and read back from it. Rows hold their choices as plain data, so the
// goal panel draws them and the tools drive them without a screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StatementItem {
    std::string text;
    int32_t data = 0;
};

// Where the lists come from (the editor document in the editor; tests build their own). Platforms
// carry their HULLID, goals their goal id, campaign missions their index from 0.
struct StatementLists {
    std::function<std::vector<StatementItem>()> platforms;
    std::function<std::vector<StatementItem>()> driveable;
    // The goals of the campaign mission of that name; "" the mission being edited.
    std::function<std::vector<StatementItem>(const std::string& mission)> goals;
    std::function<std::vector<StatementItem>()> campaignMissions;
    std::function<bool()> campaignMode;
    // A Yes/No question (text, caption); true for Yes. Without one the answer is Yes.
    std::function<bool(int32_t text, int32_t caption)> ask;
};

// A drop-down choice: its entries and the chosen index (-1 none).
struct RowSelector {
    std::vector<std::string> entries;
    int32_t chosen = -1;
    bool shown = true;
    bool enabled = true;

    std::string Text() const;
    bool ChooseText(const std::string& text); // false (and nothing chosen) when no entry matches
};

// An object list: items, the chosen one, and the text its box shows (typed, or the chosen item's).
struct RowObjectList {
    std::vector<StatementItem> items;
    int32_t chosen = -1;
    std::string text;
    bool shown = true;
    bool typing = false;

    void Fill(std::vector<StatementItem> list);
    bool ChooseData(int32_t data);
    bool ChooseText(const std::string& text);
    // The chosen item's data, or fallback when none is chosen.
    int32_t Data(int32_t fallback) const;
};

// What both row kinds share: their colour and the pressed look a click toggles.
class EditorRow {
public:
    uint32_t colour = 0x808080;
    bool pressed = false;
};

class ExpressionRow : public EditorRow {
public:
    ExpressionRow();

    RowSelector negation;   // " ", "not"
    RowSelector open;       // " ", "("
    RowSelector function;   // the goal functions in the vocabulary's order
    RowObjectList first;
    std::string middle;     // "by" for the counter-detection and attack words
    bool middleShown = false;
    RowSelector op;         // "==", "!=", "<", ">"
    RowObjectList second;
    std::string time = "00:00:00";
    bool timeShown = false;
    RowSelector close;      // " ", ")"
    RowSelector connective; // "then", "and", "or", "not"
};

class StatementRow : public EditorRow {
public:
    StatementRow();
    RowSelector statement;
};

// One line of the message list: the text id (0 for the missing keyword line) and the row it names (0 none).
struct StatementMessage {
    int32_t textId = 0;
    int32_t row = 0;
    std::string text;
};

class StatementEditor {
public:
    // Rows beyond this many are dropped when a text is read: a stored script is outside input.
    static constexpr size_t kMaxRows = 64;

    explicit StatementEditor(StatementLists lists);

    // The goal text of the rows, with every problem in the message list; false when a row is
    // incomplete or the text does not compile.
    bool BuildStatement(std::string& text);
    // Replaces every row by those the text describes (one empty row and a statement row for none).
    void ParseStatement(const char* text);
    void ClearRows();
    void ResetRows();

    // The user's choices, as the row's controls report them.
    void ChooseFunction(size_t row, int32_t index);
    void ChooseFirst(size_t row, int32_t index);
    void ChooseConnective(size_t row, int32_t index);

    std::vector<ExpressionRow>& Rows() { return m_rows; }
    const std::vector<StatementRow>& StatementRows() const { return m_statements; }
    const std::vector<StatementMessage>& Messages() const { return m_messages; }
    bool inUse = false;

private:
    void AddRow();
    void AddStatementRow(const std::string& name);
    // Sets the row's controls for its function; refilling empties and refills both lists.
    void Configure(ExpressionRow& row, bool refill);
    std::string BuildLine(const ExpressionRow& row, int32_t number);
    void Message(int32_t textId, int32_t row);

    StatementLists m_lists;
    std::vector<ExpressionRow> m_rows;
    std::vector<StatementRow> m_statements;
    std::vector<StatementMessage> m_messages;
    bool m_valid = true;
};
