// String table, string values and the bounded value stack of a script run.
#include "simshared/script/ScriptStack.h"

#include <cstring>

#include "platform/DebugSink.h"

uint32_t ScriptStringTable::Add(std::string_view text)
{
    m_texts.emplace_back(text);
    return static_cast<uint32_t>(m_texts.size());
}

uint32_t ScriptStringTable::Intern(std::string_view text)
{
    auto [entry, added] = m_interned.try_emplace(std::string(text), 0);
    if (added)
        entry->second = Add(text);
    return entry->second;
}

const char* ScriptStringTable::Text(uint32_t index) const
{
    if (index == 0 || index > m_texts.size())
        return nullptr;
    return m_texts[index - 1].c_str();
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
