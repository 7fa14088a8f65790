// Fuzz target: any bytes as the contacts' section (numbers, channels and contact tracks with
// their samples and identities), the map object list's with its marks, or the chart's view
// state; the first byte picks which (0, 1, 2 modulo 3). The marks are read into an empty list,
// or (first byte 4 modulo 6) into one where an object of the game stands under serial 2.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MapViewState.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/SaveFields.h"
#include "platform/DebugSink.h"
#include "simshared/EngineServices.h"

namespace {

// Not the station test host's stream: this program links only the command library.
class FuzzSectionStream final : public SaveStreamInterface {
public:
    FuzzSectionStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (n == 0 || n > m_size - m_at)
            return 0;
        std::memcpy(buffer, m_data + m_at, n);
        m_at += n;
        return 1;
    }
    int32_t Write(const void*, uint32_t) override { return 0; }

private:
    const uint8_t* m_data;
    size_t m_size, m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetDebugHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    FuzzSectionStream stream(data + 1, size - 1);
    MapObjectList objects;
    if (data[0] % 3 == 2) {
        SaveIn in(stream);
        MapViewState state;
        if (ReadMapViewState(in, state))
            for (const auto& t : state.texts)
                (void)t.text.size();
    } else if (data[0] % 3 == 0) {
        ContactManager contacts;
        if (contacts.Load(stream))
            for (const auto& c : contacts.Contacts()) {
                (void)c->GetLabel();
                (void)c->NewestSample(nullptr);
            }
    } else {
        // The object a fresh start made before the load, in the way of the section's marks.
        std::unique_ptr<TacticalObject> standing;
        if (data[0] % 6 == 4) {
            standing = std::make_unique<TacticalObject>();
            standing->ChangeSerial(2);
            SetTacticalSerialCounter(0);
        }
        // A chart of 100 m cells, so that marks are made and read too.
        objects.markGrid.toCell = [](double x, double y, double* c, double* r) {
            *c = x / 100;
            *r = y / 100;
            return true;
        };
        objects.markGrid.toMetres = [](double c, double r, double* x, double* y) {
            *x = c * 100;
            *y = r * 100;
            return true;
        };
        objects.Load(stream);
    }
    return 0;
}
