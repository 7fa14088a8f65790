// The one export of libBrinemark.so. Connecting creates the engine and starts its thread;
// connecting with no out-pointers stops it and frees everything, before the game unloads us.
#include <mutex>

#include "engine/BrinemarkPublic.h"
#include "engine/core/SimEngine.h"

namespace {
std::mutex g_entryMutex;
SimEngine* g_engine = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) MsgQ* ConnectToTheSimEngine(MsgQ** toEngine, MsgQ** fromEngine)
{
    std::lock_guard<std::mutex> lock(g_entryMutex);
    if (!toEngine && !fromEngine) {
        delete g_engine;
        g_engine = nullptr;
        return nullptr;
    }
    if (!g_engine) {
        g_engine = new SimEngine();
        g_engine->StartThread();
    }
    if (toEngine)
        *toEngine = g_engine->ToEngineQueue();
    if (fromEngine)
        *fromEngine = g_engine->FromEngineQueue();
    return g_engine->FromEngineQueue();
}
