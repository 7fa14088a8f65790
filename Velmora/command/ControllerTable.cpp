// Reading "controllers.ini": a stream of words, keywords followed by quoted values and numbers.
#include "Velmora/command/ControllerTable.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/missions/Scenario.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Paths.h"

namespace {

// Turns the text of "controllers.ini" into a list of definitions with their groups of plug-in
// entries, and keeps them in one table shared by the whole program. LoadControllerDefinitions
// makes the table if there is none, reads the file and hands its text to ControllerTable::Read.
// There a WordReader deals out words and values, and a pointer to the open definition decides
// where each value goes. BindClasses must follow, because IsKnownInterface answers false for a
// definition without a class record. StationListLookup asks the same table, and answers false when
// none is loaded.
constexpr size_t kMaxWord = 255;

// A cursor over the file text with the reads the file grammar uses.
class WordReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit WordReader(std::string_view text) : m_text(text) {}

    bool AtEnd()
    {
        // Skipping first means that after a false answer Word returns at least one character, so
        // the loop in Read advances on each pass and may look at word[0].
        SkipSpace();
        return m_pos >= m_text.size();
    }
    // The next whitespace-separated word, at most 255 characters (a longer one is split).
    std::string Word()
    {
        SkipSpace();
        const size_t start = m_pos;
        while (m_pos < m_text.size() && m_pos - start < kMaxWord && !IsSpace(m_text[m_pos]))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }
    void SkipLine()
    {
        // Stops on the line break, not past it: when a lone ";" ends its line, Word already stands
        // there and the next line is kept.
        while (m_pos < m_text.size() && m_text[m_pos] != '\n')
            ++m_pos;
    }
    // A double-quoted value; false (nothing consumed but spaces) when none starts here. An
    // unclosed quote runs to the end of the text.
    bool Quoted(std::string& out)
    {
        SkipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return false;
        const size_t start = ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"')
            ++m_pos;
        out.assign(m_text.substr(start, m_pos - start));
        if (m_pos < m_text.size())
            ++m_pos;
        return true;
    }
    // A decimal integer; false when none starts here.
    bool Number(int32_t& out)
    {
        SkipSpace();
        // Works on a copy of the position, so a sign without a digit after it is not consumed and
        // comes back as the next word.
        size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == '-' || m_text[p] == '+'))
            negative = m_text[p++] == '-';
        if (p >= m_text.size() || !std::isdigit(static_cast<unsigned char>(m_text[p])))
            return false;
        int64_t value = 0;
        while (p < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[p]))) {
            // Once the value reaches 2^32 further digits are consumed but not added, which keeps
            // the product within 64 bits.
            if (value < (int64_t(1) << 32))
                value = value * 10 + (m_text[p] - '0');
            ++p;
        }
        m_pos = p;
        // Keeps the low 32 bits: "4294967295" gives -1 and "4294967297" gives 1.
        out = static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
        return true;
    }

private:
    // The cast is needed because std::isspace is undefined for negative char values. Line breaks
    // count as space, so a value may stand on the line after its keyword.
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }
    std::string_view m_text;
    size_t m_pos = 0;
};

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "r,g,b" -> r + (g << 8) + (b << 16); text without two commas gives 0.
uint32_t ParseColour(const std::string& text)
{
    // "255,128,0" gives 255 + (128 << 8) + 0 = 33023, or 0x0080FF.
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        return 0;
    const auto part = [&](size_t from, size_t to) {
        return static_cast<uint32_t>(std::atoi(text.substr(from, to - from).c_str()));
    };
    return part(0, first) + (part(first + 1, second) << 8) + (part(second + 1, text.size()) << 16);
}

// A name that picks a folder or a file to load must stand on its own.
bool Bare(const std::string& name, const char* what)
{
    if (platform::IsBareName(name))
        return true;
    DebugPrint("Station list: %s \"%s\" is not a bare name\n", what, name.c_str());
    return false;
}

std::unique_ptr<ControllerTable> g_table;

} // namespace

void ControllerTable::Read(std::string_view text, char languageLetter)
{
    WordReader in(text);
    ControllerDefinition* def = nullptr; // null before the first definition and after "[END]"
    while (!in.AtEnd()) {
        const std::string word = in.Word();
        std::string a, b;
        int32_t n = 0;
        if (word[0] == ';') {
            in.SkipLine();
        } else if (word == "[Interface]") {
            const bool named = in.Quoted(a);
            const bool numbered = named && in.Number(n);
            // Closed before the checks, so the lines after a refused interface are dropped instead
            // of changing the definition before it.
            def = nullptr;
            if (!named || a.size() > ControllerDefinition::kMaxName || !Bare(a, "interface")) {
                DebugPrint("Station list: interface \"%.40s\" refused\n", a.c_str());
                continue;
            }
            ControllerDefinition d;
            d.name = a;
            // Only the low 16 bits are kept, as in Find: 65537 is stored as 1. A missing number
            // gives 0.
            d.interfaceId = static_cast<uint16_t>(numbered ? n : 0);
            definitions.push_back(std::move(d));
            // Taken after the push_back, which may move the vector's elements. The next interface
            // clears it before the vector grows again.
            def = &definitions.back();
            DebugPrint("Inserting Entity: %d\n", n);
        } else if (word == "[BitmapName]") {
            // Quoted comes first in the condition here and in the branches below, so the value is
            // consumed even with no open definition. Otherwise its words would be reported as
            // invalid key words.
            if (in.Quoted(a) && def && a.size() <= ControllerDefinition::kMaxShortName)
                def->bitmapName = a;
        } else if (word == "[TEXTDLL]") {
            if (in.Quoted(a) && def && a.size() < 20 && Bare(a, "text library")) {
                // Upper case first, so that ".dll" is found in any case. With letter 'e',
                // "Subtext.dll" becomes "SUBTEXT", then "SUBTEXTE.DLL".
                std::string name = UpperAscii(a);
                const size_t dll = name.find(".DLL");
                if (dll != std::string::npos)
                    name.resize(dll);
                name += static_cast<char>(std::toupper(static_cast<unsigned char>(languageLetter)));
                name += ".DLL";
                def->textLibrary = name;
            }
        } else if (word == "[Units]") {
            if (in.Quoted(a) && def)
                def->units = std::atoi(a.c_str());
        } else if (word == "[Color]") {
            if (in.Quoted(a) && def)
                def->colours.push_back(ParseColour(a));
        } else if (word == "[Nav]") {
            const bool named = in.Quoted(a);
            const bool numbered = named && in.Number(n);
            if (def && named && numbered && a.size() < 20) {
                StationGroup g;
                g.name = a;
                g.groupId = n;
                // The group gets its one entry here, with a fixed name in place of a plug-in file.
                // A later "[DLL]" line without a group of its own is added behind it.
                g.entries.push_back(StationEntry{0, -1, "NAV", nullptr});
                def->groups.push_back(std::move(g));
            }
        } else if (word == "[DLL]") {
            // Counts the values present, stopping at the first that is missing: 1 is a file name
            // alone, 3 a file name with group name and group number.
            const int read = !in.Quoted(a) ? 0 : !in.Quoted(b) ? 1 : !in.Number(n) ? 2 : 3;
            // Checked before a group is opened, so a refused line leaves the groups as they were.
            if (!def || read == 0 || a.size() >= 20 || b.size() >= 20 || !Bare(a, "plug-in"))
                continue;
            // Only a full line opens a group. "A.DLL" "GRP" 5 followed by "B.DLL" gives group GRP,
            // number 5, with the entries A.DLL and B.DLL in that order.
            if (read == 3) {
                StationGroup g;
                g.name = b;
                g.groupId = n;
                def->groups.push_back(std::move(g));
            }
            if (def->groups.empty()) {
                DebugPrint("Station list: \"%s\" comes before any group and is ignored\n", a.c_str());
                continue;
            }
            def->groups.back().entries.push_back(StationEntry{0, -1, a, nullptr});
        } else if (word == "[END]") {
            def = nullptr;
        } else {
            DebugPrint("Invalid key word: \"%s\"\n", word.c_str());
        }
    }
}

bool ControllerTable::BindClasses(const std::function<const void*(int32_t)>& findClass)
{
    bool any = false;
    for (ControllerDefinition& d : definitions) {
        // The record is borrowed: the table never frees it. Binding again overwrites it, and an
        // empty lookup clears it.
        d.classRecord = findClass ? findClass(d.interfaceId) : nullptr;
        any = any || d.classRecord;
    }
    return any;
}

const ControllerDefinition* ControllerTable::Find(int32_t interfaceId) const
{
    // With duplicate ids the earliest in the file wins.
    for (const ControllerDefinition& d : definitions)
        if (d.interfaceId == static_cast<uint16_t>(interfaceId))
            return &d;
    return nullptr;
}

ControllerDefinition* ControllerTable::Find(int32_t interfaceId)
{
    // Shares the const search; the cast only takes back the const added here, as this table is not
    // const.
    return const_cast<ControllerDefinition*>(static_cast<const ControllerTable*>(this)->Find(interfaceId));
}

bool ControllerTable::IsKnownInterface(int32_t interfaceId) const
{
    const ControllerDefinition* d = Find(interfaceId);
    return d && d->classRecord;
}

bool LoadControllerDefinitions(const std::string& rootFolder, char languageLetter,
                               const std::function<const void*(int32_t)>& findClass)
{
    // An existing table is kept and Read appends to it, so call FreeControllerDefinitions first
    // for a fresh list. The table exists even when the file can't be opened and the result is
    // false.
    if (!g_table)
        g_table = std::make_unique<ControllerTable>();
    std::FILE* file = platform::OpenFile(platform::JoinPath(rootFolder, "controllers.ini"), "rb");
    if (!file)
        return false;
    std::string text;
    char buffer[4096];
    // A station list is a few kilobytes; anything past a megabyte is not one.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20);)
        text.append(buffer, got);
    std::fclose(file);
    g_table->Read(text, languageLetter);
    // False here still leaves the definitions that were read in the table, only without class
    // records.
    return g_table->BindClasses(findClass);
}

bool LoadStationLists(const std::string& rootFolder, const GameDatabase* db)
{
    auto findClass = [db](int32_t number) -> const void* {
        // Without a database each class counts as unknown, so the lists are read but the load
        // returns false.
        const int32_t index = db ? db->FindClassIndex(number) : -1;
        return index >= 0 ? db->GetClassRecord(static_cast<int16_t>(index)) : nullptr;
    };
    return LoadControllerDefinitions(rootFolder, db ? db->GetLanguageLetter() : 'e', findClass);
}

const StationInterfaceLookup& StationListLookup()
{
    struct TableLookup final : StationInterfaceLookup {
        bool IsKnownInterface(int32_t classRecordNumber) const override
        {
            return g_table && g_table->IsKnownInterface(classRecordNumber);
        }
    };
    // Holds no state and looks at the table on each call, so the reference stays valid across
    // loads and frees.
    static const TableLookup lookup;
    return lookup;
}

void FreeControllerDefinitions()
{
    // Ends the life of the definitions too: pointers from GetControllerTable or Find must not be
    // used afterwards.
    g_table.reset();
}

ControllerTable* GetControllerTable()
{
    return g_table.get();
}
