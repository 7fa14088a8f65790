// String table, string values and the bounded value stack of a script run.
#include "simshared/script/ScriptStack.h"

#include <cstring>
#include <utility>

#include "platform/DebugSink.h"

uint32_t ScriptStringTable::NewEntry(std::string_view text)
{
    if (!m_free.empty()) {
        const uint32_t index = m_free.back();
        m_free.pop_back();
        Entry& entry = m_texts[index - 1];
        entry.text = text;
        entry.live = true;
        return index;
    }
    m_texts.push_back(Entry{std::string(text)});
    return static_cast<uint32_t>(m_texts.size());
}

uint32_t ScriptStringTable::Add(std::string_view text)
{
    const uint32_t index = NewEntry(text);
    m_added.push_back(index);
    return index;
}

uint32_t ScriptStringTable::Intern(std::string_view text)
{
    auto [found, added] = m_interned.try_emplace(std::string(text), 0);
    if (added) {
        found->second = NewEntry(text);
        m_texts[found->second - 1].interned = true;
    }
    return found->second;
}

const char* ScriptStringTable::Text(uint32_t index) const
{
    if (index == 0 || index > m_texts.size() || !m_texts[index - 1].live)
        return nullptr;
    return m_texts[index - 1].text.c_str();
}

std::vector<uint32_t> ScriptStringTable::TakeAdded()
{
    return std::exchange(m_added, {});
}

void ScriptStringTable::Release(uint32_t index)
{
    if (index == 0 || index > m_texts.size())
        return;
    Entry& entry = m_texts[index - 1];
    if (!entry.live || entry.interned)
        return;
    entry.live = false;
    std::string().swap(entry.text); // the memory goes now, not when the index is taken again
    m_free.push_back(index);
}

namespace {

// A string value is a signalling NaN with this high half and the index as its low half. No
// number is a NaN, so no number reads as a string; and arithmetic on a string quiets the NaN
// (sets bit 51), so its result is no string either.
constexpr uint64_t kStringHigh = 0x7FF40000u;

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

double ScriptIndexToValue(uint32_t index)
{
    if (index == 0)
        return 0.0;
    uint64_t bits = kStringHigh << 32 | index;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t ScriptValueToIndex(double value)
{
    uint64_t bits = Bits(value);
    return bits >> 32 == kStringHigh ? static_cast<uint32_t>(bits) : 0;
}

bool ScriptSameValue(double a, double b)
{
    // A NaN never equals itself, so string values compare by their bits.
    if (ScriptValueToIndex(a) || ScriptValueToIndex(b))
        return Bits(a) == Bits(b);
    return a == b;
}

const char* ScriptStack::Text(double value) const
{
    return m_strings ? m_strings->Text(ScriptValueToIndex(value)) : nullptr;
}

double ScriptStack::StringValue(std::string_view text)
{
    return m_strings ? ScriptIndexToValue(m_strings->Intern(text)) : 0.0;
}

void ScriptStack::Fault(const char* why)
{
    if (!m_faulted)
        platform::DebugPrintf("script %.*s stopped: %s\n", static_cast<int>(m_name.size()), m_name.data(), why);
    m_faulted = true;
    if (m_context)
        m_context->stop = kScriptStopFault;
}
