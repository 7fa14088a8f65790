// The key bindings: numbered commands bound to key codes in four tables (special, general, map,
// 3D), the key codes of key messages, key names for display, editing for the options screen,
// the configuration strings and the readable list "Hotkeys.txt".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Binding row: command id, key code, text id of the command's description.
struct HotkeyRow {
    int32_t command;
    int32_t key;
    int32_t textId;
};

// Key code = modifier base + scan code (+ 500 for an extended key). Bases: Shift 1000, Ctrl
// 2000, Alt 4000 (German mode: left Alt 4000, right Alt 8000).
class HotkeyTable {
public:
    static constexpr int32_t kTableCount = 4;
    static constexpr int32_t kAllTables = 4;

    // German mode is taken from the language (index 3).
    explicit HotkeyTable(bool germanMode = false);

    // The configuration strings' codes over the rows, in order; rows past a short string keep theirs.
    void LoadFromConfig(const char* const strings[kTableCount]);
    // The first row with the key in the table (0 special .. 3 3D; 4 all, in the joint numbering);
    // -1 when none. Edit copies while an edit is under way.
    int32_t FindKey(int32_t keyCode, int32_t table) const;
    int32_t GetKey(int32_t row) const;
    void SetKey(int32_t row, int32_t keyCode);
    int32_t GetKeyForCommand(int32_t command) const;
    int32_t GetCommandId(int32_t row) const;
    // The command's text through the text lookup; null past the end.
    const char* GetCommandText(int32_t row) const;
    static int32_t GetSpecialKeyCount() { return 2; }
    static int32_t GetGeneralKeyCount() { return 41; }
    static int32_t GetMapKeyCount() { return 36; }
    static int32_t Get3DKeyCount() { return 11; }
    static int32_t RowCount() { return 90; }

    // The key code of a key message's second parameter. Each state is a byte pointer (bit 7: down),
    // or null to read the key's state from the window layer.
    int32_t MakeKeyCode(intptr_t lParam, const uint8_t* shift, const uint8_t* ctrl, const uint8_t* alt) const;
    void TrackAltKey(intptr_t lParam, bool down);
    // The command a key message calls in any table, tracking Alt first; 0 for a key up or an
    // unbound key.
    int32_t BoundCommand(intptr_t lParam, bool down);
    static int32_t ModifierBase(bool shift, bool ctrl, bool alt);
    int32_t ModifierBaseGerman(bool shift, bool ctrl) const;
    // The display name of a key code: modifier names, then the key's own name.
    void GetKeyName(int32_t keyCode, char* buffer, int32_t size, bool longForm) const;

    void BeginEdit();
    void ResetEditToDefaults();
    // The edit copies become the live tables; the configuration strings are rebuilt into strings.
    void ApplyEdit(std::string strings[kTableCount]);
    void EndEdit();
    bool Editing() const { return m_editing; }

    // "Hotkeys.txt" in the folder: each table's heading, then command text, tabs and key name a line.
    bool WriteHotkeysFile(const std::string& folder) const;
    // 6 - length / 8 tabs; none when length / 8 is above 5.
    static std::string PadColumn(size_t length);
    // The live table's codes as a configuration string.
    std::string ConfigString(int32_t table) const;

private:
    const std::vector<HotkeyRow>& Rows() const { return m_editing ? m_edit : m_live; }
    std::vector<HotkeyRow> m_live, m_edit;
    bool m_editing = false;
    bool m_german;
    bool m_leftAlt = false, m_rightAlt = false;
};

// The defaults as one list, special rows first (rows 0-1, 2-42, 43-78, 79-89).
const std::vector<HotkeyRow>& DefaultHotkeys();
// The first row of a table in the joint numbering (table 4: the row count).
int32_t FirstHotkeyRow(int32_t table);
// The name of a key (set-1 scan code, extended flag) as the key-name text shows it; empty if none.
std::string ScanCodeName(int32_t scanCode, bool extended);
