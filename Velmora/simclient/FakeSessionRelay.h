// A session for tests: records what was sent where, and installs itself while it lives.
#pragma once
#include <cstdint>
#include <vector>

#include "Velmora/simclient/SessionRelay.h"

class FakeSessionRelay final : public SessionRelay {
public:
    struct Sent {
        bool toAll;
        std::vector<uint8_t> bytes;
    };
    explicit FakeSessionRelay(bool host) : m_host(host) { SetSessionRelay(this); }
    ~FakeSessionRelay() override { SetSessionRelay(nullptr); }
    bool IsHost() const override { return m_host; }
    void SendToHost(const void* record, size_t size) override { Record(false, record, size); }
    void SendToAll(const void* record, size_t size) override { Record(true, record, size); }
    const char* HullDriverName(int32_t hullId) const override
    {
        for (const Driver& d : drivers)
            if ((static_cast<uint32_t>(d.hullWord) >> 16) == static_cast<uint32_t>(hullId))
                return d.name.c_str();
        return nullptr;
    }
    std::vector<Driver> Drivers() const override { return drivers; }
    void SendGameState(int32_t code) override { states.push_back(code); }
    std::vector<Sent> sent;
    std::vector<Driver> drivers;
    std::vector<int32_t> states;

private:
    void Record(bool toAll, const void* record, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(record);
        sent.push_back({toAll, std::vector<uint8_t>(p, p + size)});
    }
    bool m_host;
};
