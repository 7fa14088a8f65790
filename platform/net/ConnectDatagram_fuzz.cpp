// The network layer's reading of a connect request, over any input.
#include <cstddef>
#include <cstdint>

#include "platform/net/ConnectDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t connectID = 0;
    platform::net::ReadConnectDatagram(data, size, connectID);
    return 0;
}
