// Which connection a listening host lets go when it holds too many that are not yet admitted: so
// that a crowd of addresses that keeps coming back cannot push out a newcomer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace platform::net {

class AdmissionPolicy {
public:
    static constexpr size_t kRemembered = 4096; // addresses let go; past it the least lately goes

    struct Waiting {
        uint32_t address = 0; // as the socket layer keeps it
        int64_t since = 0;    // when it connected (a steady millisecond clock)
    };
    // The one to let go (waiting is not empty): one of the address let go most lately, else of
    // the address holding the most, the oldest of those.
    size_t Choose(const std::vector<Waiting>& waiting) const;
    // A connection of the address was let go at nowMs.
    void LetGo(uint32_t address, int64_t nowMs);

private:
    std::map<uint32_t, int64_t> m_letGo;
};

} // namespace platform::net
