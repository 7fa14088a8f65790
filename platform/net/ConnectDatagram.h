// The one datagram of the transport's own protocol that the network layer reads itself: a
// request for a new connection, which a listening host weighs before the transport gives it a slot.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::net {

// True when the datagram asks for a new connection; connectID then names the attempt (a request
// sent again carries the same).
bool ReadConnectDatagram(const uint8_t* bytes, size_t n, uint32_t& connectID);

} // namespace platform::net
