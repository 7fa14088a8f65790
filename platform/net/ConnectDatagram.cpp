// A connect request as ENet writes it: the protocol head with no peer yet, then the connect
// command first.
#include "platform/net/ConnectDatagram.h"

#include <enet/enet.h>

#include <cstring>

namespace platform::net {

bool ReadConnectDatagram(const uint8_t* bytes, size_t n, uint32_t& connectID)
{
    enet_uint16 head = 0;
    if (!bytes || n < sizeof head)
        return false;
    std::memcpy(&head, bytes, sizeof head);
    head = ENET_NET_TO_HOST_16(head);
    // A compressed one this layer's transport does not read; one with a peer is for a connection
    // already made.
    if ((head & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) ||
        (head & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const size_t headSize = (head & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof head;
    if (n < headSize + sizeof(ENetProtocolConnect) ||
        (bytes[headSize] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return false;
    enet_uint32 id = 0;
    std::memcpy(&id, bytes + headSize + offsetof(ENetProtocolConnect, connectID), sizeof id);
    connectID = id;
    return true;
}

} // namespace platform::net
