// What the simulation client uses of the multiplayer session: whether one exists, whether this
// machine hosts it, and sending a record (16-bit size first) to the host or to every other peer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SessionRelay {
public:
    // A player and the submarine it drives: hull word (hull id << 16) | entity record number.
    struct Driver {
        std::string name;
        int32_t hullWord = 0;
        int32_t side = 255;
    };
    virtual ~SessionRelay() = default;
    virtual bool IsHost() const = 0;
    // Nothing happens when not connected.
    virtual void SendToHost(const void* record, size_t size) = 0;
    virtual void SendToAll(const void* record, size_t size) = 0;
    // The player driving that hull; null when nobody does.
    virtual const char* HullDriverName(int32_t /*hullId*/) const { return nullptr; }
    // Every player in the session's order.
    virtual std::vector<Driver> Drivers() const { return {}; }
    // The host tells every player how the mission stands (1: its mission is loaded).
    virtual void SendGameState(int32_t /*code*/) {}
    // This machine's player slot: its mission's own new platforms take ids from slot x 2000 + 4000.
    virtual int32_t LocalSlot() const { return 0; }
};

// The one session object; null without a multiplayer session.
SessionRelay* GetSessionRelay();
void SetSessionRelay(SessionRelay* session);
