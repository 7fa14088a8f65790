// The registered 2D layer (window thread only; an atomic keeps a stray reader safe).
#include "dibutils/GraphicsContext.h"

#include <atomic>

namespace {
std::atomic<GxLayer3Base*> g_context{nullptr};
}

void SetGraphicsContext(GxLayer3Base* layer)
{
    g_context.store(layer, std::memory_order_release);
}

GxLayer3Base* GetGraphicsContext()
{
    return g_context.load(std::memory_order_acquire);
}
