// The adapter list and its choice.
#include "Velmora/multiplayer/Adapters.h"

#include <algorithm>
#include <cctype>

#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/net/NetHost.h"

// Builds the adapter list from the platform's interfaces, resolves a configured text to an index
// in it and writes the names to a file. The catch-all entry goes in before the platform is asked,
// so index 0 exists even when no interface is reported.
std::vector<NetworkAdapter> ListNetworkAdapters()
{
    std::vector<NetworkAdapter> out{{"all", "0.0.0.0"}};
    for (const platform::net::Adapter& a : platform::net::ListAdapters())
        out.push_back({a.name, a.address});
    return out;
}

size_t SelectAdapter(const std::vector<NetworkAdapter>& adapters, const std::string& wanted)
{
    std::string lower = wanted;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.empty() || lower == "default")
        return 0;
    size_t chosen = 0;
    for (size_t i = 0; i < adapters.size(); ++i)
        if ((adapters[i].name + " " + adapters[i].address).find(wanted) != std::string::npos)
            chosen = i;
    return chosen;
}

bool WriteAdaptersFile(const std::string& folder, const std::vector<NetworkAdapter>& adapters)
{
    std::string text = "This file contains all adapters found on this system:\n";
    for (const NetworkAdapter& a : adapters)
        text += a.name + "\n";
    return platform::WriteWholeFileAtomic(platform::JoinPath(folder, "adapters.txt"), text.data(), text.size());
}
