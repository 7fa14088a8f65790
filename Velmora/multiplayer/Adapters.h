// The network adapters a host may bind to: "all" (0.0.0.0) first, then each IPv4 interface that
// is up. The configuration's AdapterName picks one; the list is written to "adapters.txt".
#pragma once
#include <string>
#include <vector>

struct NetworkAdapter {
    std::string name, address;
};
std::vector<NetworkAdapter> ListNetworkAdapters();
// "default" (any case) or empty: the first; else the last whose "NAME ADDRESS" contains the text;
// the first when none does.
size_t SelectAdapter(const std::vector<NetworkAdapter>& adapters, const std::string& wanted);
// "adapters.txt" in the folder: a header line, then one name a line; false when not written.
bool WriteAdaptersFile(const std::string& folder, const std::vector<NetworkAdapter>& adapters);
