// Fuzz target: arbitrary bytes restored as each kind of mission record (the first byte picks it).
#include <cstdint>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "Velmora/missions/ScenarioSave.h"

namespace {

// Serves the input bytes as a save stream. A read gives the full amount and returns 1, or copies
// nothing, leaves the position where it was and returns 0.
class BytesStream : public SaveStreamInterface {
public:
    BytesStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Read(void* buffer, uint32_t n) override
    {
        // The position never passes the size, so the subtraction cannot wrap, whereas adding n to
        // the position could.
        if (n > m_size - m_at)
            return 0;
        std::memcpy(buffer, m_data + m_at, n);
        m_at += n;
        return 1;
    }
    int32_t Write(const void*, uint32_t) override { return 1; }

private:
    // Borrowed, not copied: the input must outlive the stream.
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    BytesStream stream(data + 1, size - 1);
    // The remainder spreads the 256 byte values over five kinds: 7 gives 2, an air station.
    switch (data[0] % 5) {
    case 0: {
        ScenarioEntity e;
        RestoreScenarioEntity(stream, e);
        break;
    }
    case 1: {
        ScenarioAirCorridor c;
        RestoreScenarioAirCorridor(stream, c);
        break;
    }
    case 2: {
        ScenarioAirStation s;
        RestoreScenarioAirStation(stream, s);
        break;
    }
    case 3: {
        ScenarioTextLabel l;
        RestoreScenarioTextLabel(stream, l);
        break;
    }
    default: {
        ScenarioWaypoint w;
        RestoreScenarioWaypoint(stream, w);
        break;
    }
    }
    return 0;
}
