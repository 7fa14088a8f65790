// Queues of a test in place of the engine library: while it lives, ConnectEngine hands out
// these two and DisconnectEngine's stop call is counted.
#pragma once
#include "Velmora/simclient/EngineLink.h"

class FakeEngineQueues {
public:
    FakeEngineQueues(MsgQ* to, MsgQ* from)
    {
        s_to = to;
        s_from = from;
        s_stops = 0;
        SetEngineConnectFunction(&Connect);
    }
    ~FakeEngineQueues()
    {
        SetEngineConnectFunction(nullptr);
        s_to = s_from = nullptr;
    }
    FakeEngineQueues(const FakeEngineQueues&) = delete;
    FakeEngineQueues& operator=(const FakeEngineQueues&) = delete;
    static int Stops() { return s_stops; }

private:
    static MsgQ* Connect(MsgQ** to, MsgQ** from)
    {
        if (!to && !from) {
            ++s_stops;
            return nullptr;
        }
        if (to)
            *to = s_to;
        if (from)
            *from = s_from;
        return s_to;
    }
    inline static MsgQ* s_to = nullptr;
    inline static MsgQ* s_from = nullptr;
    inline static int s_stops = 0;
};
