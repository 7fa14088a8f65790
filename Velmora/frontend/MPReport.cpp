// The multiplayer report lines.
#include "Velmora/frontend/MPReport.h"

#include <cstdarg>
#include <cstdio>

#include "Velmora/shell/GameShell.h"
#include "platform/Text.h"

namespace {

void Line(const char* format, ...)
{
    if (!MPReportOn())
        return;
    std::printf("mp %lld ", static_cast<long long>(Shell().framesDrawn));
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// A peer's text in quotes, printable whatever it holds.
std::string Quoted(const std::string& text)
{
    std::string out(1, '"');
    out += platform::PrintableName(text);
    out += '"';
    return out;
}

} // namespace

bool MPReportOn() { return Shell().options.mpReport; }
void MPReportWindow(int32_t id) { Line("window %d", id); }

void MPReportPlayers(const MPPlayerList& players)
{
    Line("players %zu", players.size());
    for (const auto& p : players)
        Line("player %d %d %d %d %d %s", p->id, p->slot, p->flags, p->side, p->hullWord, Quoted(p->name).c_str());
}

void MPReportChat(int32_t sender, const std::string& text) { Line("chat %d %s", sender, Quoted(text).c_str()); }
void MPReportBox(int32_t textId) { Line("box %d", textId); }
void MPReportLost(int32_t reason) { Line("lost %d", reason); }
void MPReportState(int32_t code) { Line("state %d", code); }
