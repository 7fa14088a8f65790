// Reading and writing "editor.ini".
#include "Velmora/editor/EditorSettings.h"

#include <algorithm>
#include <cstdlib>

#include "Velmora/shell/DebugPrint.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// A fixed set instead of isspace: the locale plays no part, and bytes that are negative as char
// are fine.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A forward-only cursor over text it does not own. The words it returns are views into that text,
// which must outlive them.
class Words {
public:
    explicit Words(std::string_view text) : m_text(text) {}
    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }
    // The next blank-separated word; empty at the end.
    std::string_view Next()
    {
        SkipBlanks();
        const size_t start = m_at;
        while (m_at < m_text.size() && !IsBlank(m_text[m_at]))
            ++m_at;
        // At the end of the text the start equals the size, which substr accepts, so the result is
        // an empty word and not an exception.
        return m_text.substr(start, m_at - start);
    }
    void SkipLine()
    {
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at;
    }
    // Blanks, then a name between double quotes; false (nothing read past the blanks and the
    // opening quote) when there is none.
    bool Quoted(std::string& out)
    {
        SkipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        const size_t start = ++m_at;
        // The name may contain blanks. When it is empty or unterminated, the rest stays to be read
        // as ordinary words: for "" the closing quote becomes a word of its own and is reported as
        // invalid.
        const size_t end = m_text.find('"', start);
        if (end == std::string_view::npos || end == start) {
            m_at = start;
            return false;
        }
        out.assign(m_text.substr(start, end - start));
        m_at = end + 1;
        return true;
    }
    bool Number(long& out)
    {
        SkipBlanks();
        const std::string_view word = Next();
        // The copy gives strtol its terminating zero, and the cut bounds the length. The word is
        // consumed even when it holds no number.
        const std::string text(word.substr(0, 20));
        char* end = nullptr;
        out = std::strtol(text.c_str(), &end, 10);
        return !text.empty() && end != text.c_str();
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

void EditorSettings::Read(std::string_view text)
{
    Words words(text);
    for (;;) {
        const std::string_view word = words.Next();
        if (word.empty())
            return;
        if (word[0] == ';') {
            words.SkipLine();
        } else if (word == "[FILE]") {
            std::string name;
            // Appending keeps the file's order, newest first.
            if (words.Quoted(name))
                AddRecent(name, true);
        } else if (word == "[FULLOPTIONS]") {
            long n = 0;
            if (words.Number(n))
                fullOptions = n > 0;
        } else {
            DebugPrint("Invalid key word!\n");
        }
    }
}

std::string EditorSettings::Write() const
{
    std::string out;
    // Without a recent name the flag is not written either; the writer below takes empty text as a
    // sign to leave the file alone.
    if (recent.empty())
        return out;
    for (const std::string& name : recent) {
        out += "[FILE] \"";
        out += name;
        out += "\"\n";
    }
    if (fullOptions)
        out += "[FULLOPTIONS] 1\n";
    return out;
}

bool EditorSettings::AddRecent(const std::string& name, bool atEnd)
{
    // Only a bare name may join "Scenario/NAME": nothing outside the scenario folder. A double
    // quote would end the name early when the file is read again.
    if (name.empty() || name.size() > kMaxNameLength || !platform::IsBareName(name) || name.find('"') != std::string::npos)
        return false;
    if (std::find(recent.begin(), recent.end(), name) != recent.end())
        return false;
    if (atEnd)
        recent.push_back(name);
    else
        recent.insert(recent.begin(), name);
    // Each call adds one name, so one pop is enough. When appending to a full list, the popped
    // name is the one just added, so the first five in the file win.
    if (recent.size() > kMaxRecent)
        recent.pop_back();
    return true;
}

void EditorSettings::MoveToFront(size_t n)
{
    if (n == 0 || n >= recent.size())
        return;
    // Rotates only entries 0 to n, keeping the order of the others: for n = 2, {a, b, c, d}
    // becomes {c, a, b, d}.
    std::rotate(recent.begin(), recent.begin() + static_cast<long>(n), recent.begin() + static_cast<long>(n) + 1);
}

bool ReadEditorSettings(const std::string& path, EditorSettings& settings)
{
    std::vector<uint8_t> bytes;
    // A settings file is a few lines; a large one is not ours.
    if (!platform::ReadWholeFile(path, bytes, size_t(1) << 20))
        return false;
    // Reading adds to the names already in the settings, so pass a fresh object to get just the
    // file's list.
    settings.Read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

bool WriteEditorSettings(const std::string& path, const EditorSettings& settings)
{
    const std::string text = settings.Write();
    if (text.empty())
        return true;
    return platform::WriteWholeFileAtomic(path, text.data(), text.size());
}
