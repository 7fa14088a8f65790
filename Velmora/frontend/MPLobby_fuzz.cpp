// Any answer a host gives, through the host list line, the join checks and the matchup's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Velmora/frontend/MPLobby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    FoundHost host;
    if (!DecodeHostInfo(data + 4, size - 4, host.info, nullptr))
        return 0;
    host.sessionName.assign(reinterpret_cast<const char*>(data + 4), size - 4 < 24 ? size - 4 : 23);
    host.players = static_cast<int8_t>(data[0]);
    host.maximum = static_cast<int8_t>(data[1]);
    host.passwordRequired = data[2] & 1;
    host.latencyMs = static_cast<int32_t>(data[3]) * 1000;
    HostListItemText(host);
    JoinCheckServices services;
    services.loadScenario = [](const std::string&, uint8_t, uint8_t, std::string& description) {
        description = std::string(1, 'd');
        return true;
    };
    CheckSelectedHost(&host, services);
    // The matchup names the host by its address when the connect does not start.
    host.address = host.sessionName;
    AnswerMatchupHost(host, host.info.version1 ^ (data[2] & 2), host.info.version2, [](const FoundHost&) { return false; });
    return 0;
}
