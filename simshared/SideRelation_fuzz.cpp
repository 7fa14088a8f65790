// Fuzzes the restore of the side relation table from save bytes: any bytes restore or fail
// cleanly, every lookup answers a relation, and what restores saves back to the same bytes.
#include "simshared/SideRelation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"

namespace {
class BytesStream final : public SaveStreamInterface {
public:
    BytesStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (n > m_size - m_pos)
            return 0;
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), p, p + n);
        return 1;
    }
    std::vector<uint8_t> written;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BytesStream stream(data, size);
    SideRelationTable table;
    if (!table.Restore(stream))
        return 0;
    for (int a = -2; a <= 9; ++a)
        for (int b = -2; b <= 9; ++b)
            if (table.GetRelation(a, b, (a + b) & 1) > 3)
                std::abort();
    table.Save(stream);
    if (stream.written.size() != 16 || std::memcmp(stream.written.data(), data, 16) != 0)
        std::abort();
    return 0;
}
