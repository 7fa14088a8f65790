// Key bindings: the default tables, key codes from key messages, key names, editing and the
// "Hotkeys.txt" list.
#include "Velmora/shell/HotkeyTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Velmora/shell/TextLookup.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {

// Keeps the key bindings as one joint list of rows, split into four consecutive tables by the row
// counts below. A key message is turned into a single number, modifier base plus scan code, and
// that number is searched for in the rows to find the bound command. Stored strings overwrite only
// the key codes of the live rows. Editing works on a second copy, which lookups use until the edit
// ends and which reaches the live rows only when applied. The same codes can be turned back into
// readable names for display and for the text list.
constexpr int32_t kRowsPerTable[HotkeyTable::kTableCount] = {2, 41, 36, 11};
constexpr int32_t kHeadingText[HotkeyTable::kTableCount] = {1008, 1009, 1010, 1011};

// A row's position here is its joint row number, so the order and the size must agree with
// kRowsPerTable. For example, key 572 stands in row 45, the third row of the map table, which
// starts at row 43. Only the key column ever changes in the copies; command and text ids are read
// from this list.
const std::vector<HotkeyRow> kDefaults = {
    // Special keys.
    {1001, 2023, 949}, {1020, 57, 950},
    // General keys.
    {1002, 25, 951}, {1017, 16, 952}, {1030, 78, 983}, {1031, 74, 992}, {1018, 15, 954}, {1029, 2030, 979}, {1038, 2048, 1040},
    {1039, 2050, 1041}, {1019, 1, 955}, {1016, 2031, 953}, {1043, 3031, 1049}, {1085, 32, 1226}, {1044, 59, 1050}, {1045, 60, 1051},
    {1046, 61, 1052}, {1047, 62, 1053}, {1048, 63, 1054}, {1049, 64, 1055}, {1050, 65, 1056}, {1051, 66, 1057}, {1052, 67, 1058},
    {1053, 68, 1059}, {1096, 87, 1561}, {1059, 11, 1196}, {1060, 10, 1197}, {1061, 9, 1198}, {1062, 8, 1199}, {1063, 7, 1200},
    {1064, 6, 1201}, {1065, 5, 1202}, {1066, 4, 1203}, {1067, 3, 1204}, {1068, 2, 1205}, {1070, 1002, 1206}, {1069, 1003, 1207},
    {1071, 1004, 1208}, {1072, 1005, 1209}, {1093, 26, 1403}, {1094, 27, 1404}, {1091, 20, 1386}, {1092, 30, 1387},
    // Map keys.
    {1003, 13, 956}, {1004, 12, 957}, {1005, 572, 958}, {1006, 580, 959}, {1007, 575, 960}, {1008, 577, 961}, {1021, 45, 962},
    {1086, 24, 1261}, {1087, 31, 1263}, {1088, 38, 1262}, {1022, 1044, 963}, {1023, 1045, 964}, {1024, 1023, 981}, {1034, 19, 989},
    {1032, 1037, 986}, {1033, 1034, 987}, {1036, 3020, 1012}, {1040, 28, 1045}, {1041, 2046, 1046}, {1055, 582, 1161},
    {1056, 2582, 1162}, {1073, 4046, 1210}, {1042, 583, 1047}, {1054, 579, 1061}, {1076, 1030, 1212}, {1075, 1020, 1213},
    {1077, 1049, 1214}, {1078, 1022, 1215}, {1079, 1050, 1216}, {1080, 1046, 1217}, {1081, 1038, 1218}, {1082, 1048, 1219},
    {1074, 46, 1211}, {1083, 4035, 1220}, {1084, 4023, 1221}, {1089, 3030, 1264},
    // 3D keys.
    {1010, 2013, 966}, {1011, 2012, 967}, {1012, 2572, 968}, {1013, 2580, 969}, {1014, 2575, 970}, {1015, 2577, 971},
    {1025, 3013, 972}, {1026, 3012, 973}, {1027, 3575, 974}, {1028, 3577, 975}, {1090, 88, 1368},
};

// Key names by set-1 scan code, as the system names keys on a US keyboard.
const char* const kPlainNames[89] = {
    "", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab", "Q", "W", "E", "R", "T", "Y", "U",
    "I", "O", "P", "[", "]", "Enter", "Ctrl", "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Shift", "\\", "Z", "X",
    "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Num *", "Alt", "Space", "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6",
    "F7", "F8", "F9", "F10", "Pause", "Scroll Lock", "Num 7", "Num 8", "Num 9", "Num -", "Num 4", "Num 5", "Num 6", "Num +", "Num 1",
    "Num 2", "Num 3", "Num 0", "Num Del", "", "", "", "F11", "F12",
};

struct ExtendedName {
    int32_t scanCode;
    const char* name;
};
constexpr ExtendedName kExtendedNames[] = {
    {28, "Num Enter"}, {29, "Right Ctrl"}, {53, "Num /"},  {55, "Prnt Scrn"}, {56, "Right Alt"}, {69, "Num Lock"},
    {71, "Home"},      {72, "Up"},         {73, "Page Up"}, {75, "Left"},     {77, "Right"},     {79, "End"},
    {80, "Down"},      {81, "Page Down"},  {82, "Insert"},  {83, "Delete"},   {91, "Left Windows"}, {92, "Right Windows"},
    {93, "Application"},
};

// A byte state carries "down" in bit 7, while the window layer's GetKeyState carries it in the
// high bit of a 16-bit value, hence the two masks.
bool Down(const uint8_t* state, int32_t virtualKey) { return state ? (*state & 0x80) != 0 : (platform::GetKeyState(virtualKey) & 0x8000) != 0; }

void Append(char* buffer, int32_t size, const char* text)
{
    if (!text || size <= 0)
        return;
    const size_t used = std::strlen(buffer);
    // One byte is held back for the terminator that strncat adds after the copied characters. The
    // min keeps the unsigned subtraction from wrapping if the buffer is already full.
    const size_t room = static_cast<size_t>(size) - 1 - std::min(used, static_cast<size_t>(size) - 1);
    std::strncat(buffer, text, room);
}

} // namespace

const std::vector<HotkeyRow>& DefaultHotkeys() { return kDefaults; }

// Sums the sizes of the tables before this one: table 2 starts at 2 + 41 = 43. A negative table
// gives 0, and a table of 4 or more gives 90.
int32_t FirstHotkeyRow(int32_t table)
{
    int32_t first = 0;
    for (int32_t t = 0; t < table && t < HotkeyTable::kTableCount; ++t)
        first += kRowsPerTable[t];
    return first;
}

std::string ScanCodeName(int32_t scanCode, bool extended)
{
    // Extended keys reuse plain scan codes, so they need their own list: 72 is "Num 8" when plain
    // and "Up" when extended.
    if (extended) {
        for (const ExtendedName& e : kExtendedNames)
            if (e.scanCode == scanCode)
                return e.name;
        return "";
    }
    return scanCode >= 0 && scanCode < 89 ? kPlainNames[scanCode] : "";
}

HotkeyTable::HotkeyTable(bool germanMode) : m_live(kDefaults), m_german(germanMode) {}

void HotkeyTable::LoadFromConfig(const char* const strings[kTableCount])
{
    for (int32_t t = 0; t < kTableCount; ++t) {
        const char* s = strings ? strings[t] : nullptr;
        // A null or empty string leaves the whole table as it is, rather than setting its keys to
        // 0.
        if (!s || !*s)
            continue;
        const int32_t first = FirstHotkeyRow(t);
        // Counts codes within this table, so surplus codes in a long string are dropped instead of
        // running into the next table's rows.
        int32_t row = 0;
        // Blank-separated decimal codes; text that does not parse gives 0.
        for (const char* p = s; *p && row < kRowsPerTable[t];) {
            while (*p == ' ')
                ++p;
            // Trailing blanks end the string here; without this check they would be read as one
            // more code of 0.
            if (!*p)
                break;
            const char* end = p;
            while (*end && *end != ' ')
                ++end;
            m_live[static_cast<size_t>(first + row)].key = std::atoi(std::string(p, end).c_str());
            ++row;
            p = end;
        }
    }
}

int32_t HotkeyTable::FindKey(int32_t keyCode, int32_t table) const
{
    const std::vector<HotkeyRow>& rows = Rows();
    const int32_t begin = table == kAllTables ? 0 : FirstHotkeyRow(table);
    // An unknown table number gets an empty range, so the search falls through to -1.
    const int32_t end = table == kAllTables ? RowCount() : table >= 0 && table < kTableCount ? begin + kRowsPerTable[table] : begin;
    // The result counts from the table's own first row. Only a search over all tables gives a row
    // that GetKey, SetKey and GetCommandId accept unchanged.
    for (int32_t r = begin; r < end; ++r)
        if (rows[static_cast<size_t>(r)].key == keyCode)
            return r - begin;
    return -1;
}

int32_t HotkeyTable::GetKey(int32_t row) const
{
    return row >= 0 && row < RowCount() ? Rows()[static_cast<size_t>(row)].key : 0;
}

void HotkeyTable::SetKey(int32_t row, int32_t keyCode)
{
    // Outside an edit the call does nothing, so the live rows cannot be changed this way.
    if (m_editing && row >= 0 && row < RowCount())
        m_edit[static_cast<size_t>(row)].key = keyCode;
}

int32_t HotkeyTable::GetKeyForCommand(int32_t command) const
{
    for (const HotkeyRow& r : Rows())
        if (r.command == command)
            return r.key;
    return 0;
}

// Reads the defaults rather than the current rows, because neither loading nor editing changes
// which command a row stands for.
int32_t HotkeyTable::GetCommandId(int32_t row) const { return row >= 0 && row < RowCount() ? kDefaults[static_cast<size_t>(row)].command : 0; }

const char* HotkeyTable::GetCommandText(int32_t row) const
{
    return row >= 0 && row < RowCount() ? GetText(kDefaults[static_cast<size_t>(row)].textId) : nullptr;
}

int32_t HotkeyTable::ModifierBase(bool shift, bool ctrl, bool alt) { return (shift ? 1000 : 0) + (ctrl ? 2000 : 0) + (alt ? 4000 : 0); }

int32_t HotkeyTable::ModifierBaseGerman(bool shift, bool ctrl) const
{
    return ModifierBase(shift, ctrl, m_leftAlt) + (m_rightAlt ? 8000 : 0);
}

int32_t HotkeyTable::MakeKeyCode(intptr_t lParam, const uint8_t* shift, const uint8_t* ctrl, const uint8_t* alt) const
{
    const int32_t scanCode = static_cast<int32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFF);
    const bool extended = (static_cast<uintptr_t>(lParam) >> 24) & 1;
    const bool s = Down(shift, platform::VK_SHIFT), c = Down(ctrl, platform::VK_CONTROL);
    // In German mode the alt argument is not used; both Alt keys come from the flags kept by
    // TrackAltKey, which must therefore have seen the earlier Alt messages.
    const int32_t base = m_german ? ModifierBaseGerman(s, c) : ModifierBase(s, c, Down(alt, platform::VK_MENU));
    // The extended flag moves the scan code up by 500: the extended key 72 with Shift and Ctrl
    // held gives 3000 + 72 + 500 = 3572.
    return base + scanCode + (extended ? 500 : 0);
}

void HotkeyTable::TrackAltKey(intptr_t lParam, bool down)
{
    // Both Alt keys share scan code 56; the extended flag in bit 24 tells the right one from the
    // left.
    if (!m_german || ((static_cast<uintptr_t>(lParam) >> 16) & 0xFF) != 56)
        return;
    if ((static_cast<uintptr_t>(lParam) >> 24) & 1)
        m_rightAlt = down;
    else
        m_leftAlt = down;
}

int32_t HotkeyTable::BoundCommand(intptr_t lParam, bool down)
{
    // Must run before the return for a key up, or a released Alt key would stay marked as held and
    // shift every later code.
    TrackAltKey(lParam, down);
    if (!down)
        return 0;
    // The null states make MakeKeyCode ask the window layer for the modifiers. Searching all
    // tables yields a joint row, as GetCommandId expects.
    const int32_t row = FindKey(MakeKeyCode(lParam, nullptr, nullptr, nullptr), kAllTables);
    return row < 0 ? 0 : GetCommandId(row);
}

void HotkeyTable::GetKeyName(int32_t keyCode, char* buffer, int32_t size, bool longForm) const
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    int32_t rest = keyCode < 0 ? 0 : keyCode;
    // The 8000 has to come off before the 4000 test, since a code with only the right Alt would
    // otherwise also pass as left Alt.
    const bool rightAlt = m_german && rest >= 8000;
    if (rightAlt)
        rest -= 8000;
    const bool alt = rest >= 4000;
    if (alt)
        rest -= 4000;
    // What remains in thousands is 0 to 3 for codes built from the modifier bases: bit 0 is Shift
    // and bit 1 is Ctrl. For 7032, taking off 4000 leaves 3032, so both are named, followed by key
    // 32, "D".
    const int32_t shiftCtrl = rest / 1000;
    rest %= 1000;
    if (shiftCtrl & 1)
        Append(buffer, size, GetText(longForm ? 1266 : 978));
    if (shiftCtrl & 2)
        Append(buffer, size, GetText(longForm ? 1267 : 40));
    if (alt)
        Append(buffer, size, GetText(longForm ? 1268 : 39));
    if (rightAlt)
        Append(buffer, size, GetText(longForm ? 1552 : 1551));
    const bool extended = rest > 500;
    Append(buffer, size, ScanCodeName(extended ? rest - 500 : rest, extended).c_str());
}

void HotkeyTable::BeginEdit()
{
    // Starting again while an edit is under way discards its changes, as the copy is taken afresh
    // from the live rows.
    m_edit = m_live;
    m_editing = true;
}

void HotkeyTable::ResetEditToDefaults()
{
    if (m_editing)
        m_edit = kDefaults;
}

void HotkeyTable::ApplyEdit(std::string strings[kTableCount])
{
    if (!m_editing)
        return;
    // Has to come before the strings are built, because ConfigString reads the live rows. The edit
    // stays open afterwards until EndEdit.
    m_live = m_edit;
    for (int32_t t = 0; t < kTableCount; ++t)
        if (strings)
            strings[t] = ConfigString(t);
}

void HotkeyTable::EndEdit()
{
    // Changes that were not applied before this point are lost.
    m_edit.clear();
    m_editing = false;
}

std::string HotkeyTable::ConfigString(int32_t table) const
{
    std::string out;
    if (table < 0 || table >= kTableCount)
        return out;
    const int32_t first = FirstHotkeyRow(table);
    for (int32_t r = 0; r < kRowsPerTable[table]; ++r) {
        // Stops before a code that would not fit whole, so a number is never cut in half. The
        // largest table, with 41 codes of five digits, takes 41 * 5 + 40 = 245 characters and
        // still fits.
        const std::string code = std::to_string(m_live[static_cast<size_t>(first + r)].key);
        // The configuration keeps 256 characters with the terminator.
        if (out.size() + (out.empty() ? 0 : 1) + code.size() > 255)
            break;
        if (!out.empty())
            out += ' ';
        out += code;
    }
    return out;
}

// With tab stops every 8 columns this brings the next column to position 48: a text of 17 gives 17
// / 8 = 2 and so 4 tabs. The test above 5 also keeps the unsigned subtraction from wrapping for
// long texts.
std::string HotkeyTable::PadColumn(size_t length) { return length / 8 > 5 ? std::string() : std::string(6 - length / 8, '\t'); }

bool HotkeyTable::WriteHotkeysFile(const std::string& folder) const
{
    std::string text;
    for (int32_t t = 0; t < kTableCount; ++t) {
        const char* heading = GetText(kHeadingText[t]);
        // A missing heading still leaves its line, so the line positions in the list stay the
        // same.
        text += heading ? heading : "";
        text += '\n';
        const int32_t first = FirstHotkeyRow(t);
        for (int32_t r = first; r < first + kRowsPerTable[t]; ++r) {
            const char* command = GetCommandText(r);
            const std::string commandText = command ? command : "";
            char name[128];
            // GetKey reads the edit copy during an edit, so the list then shows keys that are not
            // yet applied.
            GetKeyName(GetKey(r), name, sizeof name, false);
            text += commandText + PadColumn(commandText.size()) + name + '\n';
        }
    }
    return platform::WriteWholeFileAtomic(platform::JoinPath(folder, "Hotkeys.txt"), text.data(), text.size());
}
