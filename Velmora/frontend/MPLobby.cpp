// The lobby's host list, join checks and host validation.
#include "Velmora/frontend/MPLobby.h"

#include <cstdio>

#include "Velmora/multiplayer/PeerPackets.h"
#include "Velmora/multiplayer/SessionPassword.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"

namespace {

// A missing text becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string LobbyText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// A checked format of one text argument; the host's own texts are arguments, never formats.
std::string FormatName(int32_t id, const std::string& name)
{
    // A text that is missing or does not fit the argument list gives an empty string, so callers
    // can append the result without a test.
    char out[512];
    return FormatText(out, sizeof out, id, "s", name.c_str()) ? out : "";
}

// The host's two version words and this game's, in text 1666.
std::string VersionText(const MPHostInfo& info, uint32_t version1, uint32_t version2)
{
    char out[512];
    return FormatText(out, sizeof out, 1666, "dddd", info.version1, info.version2, version1, version2) ? out : "";
}

// The database files by check byte, in the order the differences are listed.
constexpr struct {
    size_t byte;
    const char* kind;
} kDatabaseKinds[] = {{3, "ad"}, {4, "bd"}, {6, "cd"}, {5, "pd"}, {2, "ld"}, {8, "md"}, {0, "od"}, {7, "qd"}, {1, "sd"}};

} // namespace

// Counts are padded to two digits: 3 players of 8 give "03/08", and with a maximum of 0 "03/--".
std::string HostListItemText(const FoundHost& host)
{
    char counts[32];
    if (host.maximum == 0)
        std::snprintf(counts, sizeof counts, "%02d/--", host.players);
    else
        std::snprintf(counts, sizeof counts, "%02d/%02d", host.players, host.maximum);
    std::string text = host.sessionName;
    text += '\1';
    text += host.passwordRequired ? 'Y' : 'N';
    text += '\2';
    text += counts;
    text += '\3';
    text += std::to_string(host.latencyMs);
    return text;
}

void HostList::Found(const FoundHost& host, int64_t now)
{
    for (FoundHost& known : m_hosts) {
        if (known.address == host.address && known.port == host.port) {
            // Replaces the whole record, so a changed name or player count shows while the host
            // keeps its place in the list. The time stamp is set afterwards because this
            // assignment overwrites it.
            known = host;
            known.timeStamp = now;
            return;
        }
    }
    m_hosts.push_back(host);
    m_hosts.back().timeStamp = now;
}

bool HostList::Expire(int64_t now, int64_t expiryMs)
{
    const size_t before = m_hosts.size();
    // The comparison is strict: with an expiry of 5000, a host stamped 1000 stays at time 6000 and
    // goes at 6001.
    std::erase_if(m_hosts, [&](const FoundHost& h) { return h.timeStamp + expiryMs < now; });
    return m_hosts.size() != before;
}

// Builds the information text in stages: versions first, then the scenario, then language and
// database differences. The flag closed records that the text is complete; otherwise text 1445 is
// added at the end.
JoinCheck CheckSelectedHost(const FoundHost* host, const JoinCheckServices& services)
{
    JoinCheck check;
    if (!host)
        return check;
    const MPHostInfo& info = host->info;
    bool closed = false;
    // With other versions nothing further is compared, and the two pairs of version words are the
    // whole information.
    if (info.version1 != services.version1 || info.version2 != services.version2) {
        check.info = VersionText(info, services.version1, services.version2);
        closed = true;
    } else if (info.check1 != kNoCheck1) {
        // An empty name means that no scenario is loaded, so it must not match a host that sends
        // an empty one.
        if (!services.loadedScenario.empty() && services.loadedScenario == info.scenario) {
            check.keepInfo = true;
            closed = true;
        } else {
            std::string description;
            // The name comes from the peer: a bare name or nothing is looked for.
            const bool loaded = platform::IsBareName(info.scenario) && services.loadScenario &&
                                services.loadScenario(info.scenario, info.check1, info.check2, description);
            if (loaded) {
                check.info = FormatName(1554, info.scenario) + description;
                // A scenario that loads without a description leaves the text open, so text 1445
                // still follows.
                closed = !description.empty();
            } else {
                check.info = FormatName(1553, info.scenario) + LobbyText(1557);
            }
            if (info.language != services.language)
                check.info += LobbyText(1442);
            if (info.checkBytes != services.checkBytes) {
                check.info += LobbyText(1443);
                // Lists each file kind that differs: with letter 'e' and a difference in byte 3
                // alone, the line added is "*.ead".
                for (const auto& k : kDatabaseKinds)
                    if (info.checkBytes[k.byte] != services.checkBytes[k.byte])
                        check.info += std::string("\n*.") + services.languageLetter + k.kind;
            }
        }
    }
    // The count comes from the host. A negative one is taken as 0, since the cast would otherwise
    // make it huge, and the loop also stops at the names present and at kMaxHostInfoNames.
    const size_t count = static_cast<size_t>(info.playerCount < 0 ? 0 : info.playerCount);
    for (size_t i = 0; i < info.names.size() && i < count && i < kMaxHostInfoNames; ++i)
        if (!info.names[i].empty())
            check.names.push_back(info.names[i]);
    if (check.names.empty())
        check.names.push_back(LobbyText(1444));
    if (!closed)
        check.info += LobbyText(1445);
    return check;
}

// Refuses before asking for a password, so nobody types one for a host that cannot be joined.
// Services left unset are allowed for: without askPassword a protected host counts as cancelled,
// and without connect the join fails.
JoinResult ConnectToSelectedHost(const FoundHost* host, const std::string& keptPassword, const JoinServices& services)
{
    auto box = [&](int32_t textId, const std::string& text) {
        if (services.showBox)
            services.showBox(textId, text);
    };
    if (!host) {
        box(1621, LobbyText(1621));
        return JoinResult::kRefused;
    }
    const MPHostInfo& info = host->info;
    if (info.version1 != services.version1 || info.version2 != services.version2) {
        const std::string text = VersionText(info, services.version1, services.version2);
        if (!text.empty())
            box(1666, text);
        return JoinResult::kRefused;
    }
    // A working copy, wiped on the cancelled path as well as after the connect.
    std::string password;
    if (host->passwordRequired) {
        password = keptPassword;
        if (!services.askPassword || !services.askPassword(password)) {
            WipeText(password);
            return JoinResult::kCancelled;
        }
        // Kept before the connect is tried, so the password is remembered even when the connect
        // fails.
        if (services.keepPassword)
            services.keepPassword(password);
    }
    const bool started = services.connect && services.connect(*host, password);
    WipeText(password);
    return started ? JoinResult::kStarted : JoinResult::kFailed;
}

MatchupAnswer AnswerMatchupHost(const FoundHost& host, uint32_t version1, uint32_t version2,
                                const std::function<bool(const FoundHost& host)>& connect)
{
    MatchupAnswer answer;
    answer.connecting = true;
    // Compared before connect is called, so a host of other versions is not contacted.
    if (host.info.version1 != version1 || host.info.version2 != version2) {
        answer.timer = 19994;
        answer.textId = 1666;
        answer.message = VersionText(host.info, version1, version2);
        return answer;
    }
    if (connect && connect(host))
        return answer;
    answer.connecting = false;
    answer.timer = 19992;
    // The address is the peer's text: an argument of the checked format, never a format.
    answer.textId = host.address.empty() ? 1440 : 1620;
    // Text 1620 names the address, so a host without one gets text 1440, which needs no argument.
    answer.message = host.address.empty() ? LobbyText(1440) : FormatName(1620, host.address);
    return answer;
}

// The checks run in order and the first failure is returned: an empty title gives 1 even when the
// password is missing too. The title is shortened in the caller's string, so 30 characters come
// back as 23.
int32_t ValidateHostLobby(std::string& title, bool passwordRequired, std::string& password)
{
    if (title.size() > 23)
        title.resize(23);
    if (title.empty())
        return 1;
    if (passwordRequired && password.empty())
        return 2;
    // The length is tested whether or not a password is required.
    return password.size() > kMostPasswordCharacters ? 3 : 0;
}
