// The choice among connections not yet admitted.
#include "platform/net/AdmissionPolicy.h"

#include <algorithm>
#include <tuple>

namespace platform::net {

// Only picks an index and records nothing: later choices change only once LetGo is told. An empty
// list would yield 0, which indexes nothing.
size_t AdmissionPolicy::Choose(const std::vector<Waiting>& waiting) const
{
    std::map<uint32_t, size_t> held;
    for (const Waiting& w : waiting)
        ++held[w.address];
    // The larger key goes: let go later, holding more, waiting longer.
    auto key = [&](const Waiting& w) {
        const auto letGo = m_letGo.find(w.address);
        // An address with no record sorts below any recorded time.
        const int64_t when = letGo == m_letGo.end() ? INT64_MIN : letGo->second;
        // Negated so that older wins: since 100 beats 300, as -100 > -300.
        return std::make_tuple(when, held[w.address], -w.since);
    };
    size_t chosen = 0;
    for (size_t i = 1; i < waiting.size(); ++i)
        if (key(waiting[i]) > key(waiting[chosen]))
            chosen = i;
    return chosen;
}

void AdmissionPolicy::LetGo(uint32_t address, int64_t nowMs)
{
    // An address already remembered is just updated, so nothing need be forgotten for it.
    if (m_letGo.size() >= kRemembered && m_letGo.find(address) == m_letGo.end()) {
        const auto least = std::min_element(m_letGo.begin(), m_letGo.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
        m_letGo.erase(least);
    }
    m_letGo[address] = nowMs;
}

} // namespace platform::net
