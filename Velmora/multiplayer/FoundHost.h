// A host that answered a query: where it is, what its answer said and when it was heard.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/multiplayer/SessionRecords.h"

struct FoundHost {
    std::string address; // dotted IPv4
    uint16_t port = 0;
    std::string sessionName; // at most 23 characters
    bool passwordRequired = false;
    int32_t players = 0, maximum = 0;
    int32_t latencyMs = 0;
    int64_t timeStamp = 0; // the millisecond clock when it was listed
    MPHostInfo info;
};
