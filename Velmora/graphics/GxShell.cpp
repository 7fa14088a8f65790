// The shell services the graphics core uses.
#include "Velmora/graphics/GxShell.h"

#include <cstdio>

#include "dibutils/dibUtils.h"

namespace {
// Borrowed and never deleted here, so the services must stay alive until another
// InstallDibErrorHandling call replaces them.
GxMessageServices* g_messages = nullptr;
} // namespace


int32_t ShowDibError(int32_t textId, int32_t code, const char* /*fileName*/, const char* /*unit*/, int32_t /*line*/)
{
    if (!g_messages)
        return 0;
    char caption[512];
    // snprintf cuts a longer caption at 511 characters and still terminates it.
    std::snprintf(caption, sizeof caption, "%s %d", g_messages->LookupText(kDibErrorCaptionId).c_str(), code);
    return g_messages->ShowMessageBox(g_messages->LookupText(textId), caption);
}

void InstallDibErrorHandling(GxMessageServices* services)
{
    g_messages = services;
    SetDibErrorText(-1, kDibErrorTextId);
}
