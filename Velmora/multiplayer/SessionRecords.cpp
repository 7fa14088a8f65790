// Encoders and decoders of the session records and MPHostInfo.
#include "Velmora/multiplayer/SessionRecords.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include "Velmora/multiplayer/RecordText.h"
#include "platform/ByteIO.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Writes the four bytes in front of each session record: a 16-bit size, the type and a zero. The
// decoders step over them with Skip(4) once the size and type have been checked.
void Head(ByteWriter& w, uint8_t type)
{
    w.U16(0); // patched when the record is complete
    w.U8(type);
    w.U8(0);
}

// Writes the whole length, head included, over the two bytes Head left at zero, low byte first:
// 300 bytes (0x012C) become 2C 01. Head must have run first, or there are no such bytes to patch.
// The buffer is moved out, so the writer is finished after this.
RecordBytes Finish(ByteWriter& w)
{
    RecordBytes out = std::move(w.Bytes());
    const size_t n = out.size();
    out[0] = static_cast<uint8_t>(n & 0xFF);
    out[1] = static_cast<uint8_t>(n >> 8);
    return out;
}

// The size field must be the bytes received and the type's size.
bool CheckFixed(const uint8_t* bytes, size_t n, uint8_t type, size_t size, std::string* why)
{
    if (!bytes || n < 4)
        return Refuse(why, "short");
    if (RecordType(bytes, n) != type)
        return Refuse(why, "type");
    if (RecordSizeField(bytes, n) != n)
        return Refuse(why, "size field");
    // The size field has already matched the bytes received; this ties both to the one size the
    // type may have. The fixed reads in the decoders rely on it.
    if (n != size)
        return Refuse(why, "size");
    return true;
}

// A NUL-terminated name inside the rest of the bytes, at most 31 characters.
bool TrailingName(ByteReader& r, std::string& out)
{
    // The search covers the name width or what is left, whichever is smaller, so it neither leaves
    // the record nor accepts a name of 32 characters or more.
    const uint8_t* p = r.Data() + r.Position();
    const size_t left = r.Remaining();
    const void* end = std::memchr(p, 0, left < kPlayerNameWidth ? left : kPlayerNameWidth);
    if (!end)
        return false;
    const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(end) - p);
    out.assign(reinterpret_cast<const char*>(p), len);
    // Steps over the NUL too, leaving the reader at the next entry or name.
    return r.Skip(len + 1);
}

// Stops at the first NUL inside the text and leaves room for the closing one: with a width of 32,
// a text of 40 characters becomes 31. A NUL kept inside a packed name would end it early for the
// decoder and shift all that follows.
std::string Cut(const std::string& text, size_t width)
{
    const size_t len = strnlen(text.c_str(), text.size());
    return text.substr(0, len < width - 1 ? len : width - 1);
}

} // namespace

// Gives 0 when the field is not there, which the decoders cannot mistake for a match because they
// demand at least the four head bytes.
uint16_t RecordSizeField(const uint8_t* bytes, size_t n)
{
    return bytes && n >= 2 ? static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) : 0;
}

uint8_t RecordType(const uint8_t* bytes, size_t n) { return bytes && n >= 3 ? bytes[2] : 0; }

// Each entry takes 16 fixed bytes, then its name and a NUL without padding, so entries differ in
// length and can only be read in order from the first.
RecordBytes EncodePlayerData(const PlayerDataRecord& r)
{
    ByteWriter w;
    Head(w, kRecPlayerData);
    w.I32(r.rules);
    w.I32(r.flagWord);
    w.I16(static_cast<int16_t>(r.players.size()));
    w.Zeros(2);
    int16_t index = 0;
    for (const PlayerEntry& p : r.players) {
        w.I16(index++);
        w.Zeros(2);
        w.I32(p.id);
        w.U8(p.flags);
        w.U8(p.slot);
        w.U8(p.side);
        w.U8(0);
        w.I32(p.hullWord);
        const std::string name = Cut(p.name, kPlayerNameWidth);
        w.Raw(name.data(), name.size());
        w.U8(0);
    }
    // Tested after writing: too many players or too many bytes give an empty result in place of a
    // record, and a caller has to check for that. The 16-bit count above may be cast from an
    // oversized list, but such a record is dropped here.
    if (w.Size() > kMaxSessionRecord || r.players.size() > static_cast<size_t>(kMaxSessionPlayers))
        return {};
    return Finish(w);
}

// The size varies with the names, so CheckFixed does not fit and its tests are repeated here with
// a minimum length. Everything is read into a local record that is moved to `out` at the end; a
// refusal leaves `out` as it was.
bool DecodePlayerData(const uint8_t* bytes, size_t n, PlayerDataRecord& out, std::string* why)
{
    if (!bytes || n < kPlayerDataHeadSize)
        return Refuse(why, "short");
    if (RecordType(bytes, n) != kRecPlayerData)
        return Refuse(why, "type");
    if (RecordSizeField(bytes, n) != n)
        return Refuse(why, "size field");
    ByteReader r(bytes, n);
    r.Skip(4);
    PlayerDataRecord d;
    d.rules = r.I32();
    d.flagWord = r.I32();
    const int16_t count = r.I16();
    r.Skip(2);
    // The count is signed on the wire, so a negative one is refused as well as one that is too
    // large, before it drives the loop.
    if (count < 0 || count > kMaxSessionPlayers)
        return Refuse(why, "count");
    for (int16_t i = 0; i < count; ++i) {
        // Sixteen fixed bytes and at least the NUL of an empty name.
        if (r.Remaining() < 17)
            return Refuse(why, "entry past the size");
        PlayerEntry p;
        // The sent index and its padding are ignored; a player's place comes from the order of the
        // entries.
        r.Skip(4);
        p.id = r.I32();
        p.flags = r.U8();
        p.slot = r.U8();
        p.side = r.U8();
        r.Skip(1);
        p.hullWord = r.I32();
        if (!TrailingName(r, p.name))
            return Refuse(why, "name past the size");
        d.players.push_back(std::move(p));
    }
    // The entries must use up the record exactly, so bytes left over after the last name are
    // refused.
    if (!r.Ok() || r.Remaining() != 0)
        return Refuse(why, "size");
    out = std::move(d);
    return true;
}

RecordBytes EncodeGameState(int32_t code)
{
    ByteWriter w;
    Head(w, kRecGameState);
    w.I32(code);
    return Finish(w);
}

bool DecodeGameState(const uint8_t* bytes, size_t n, int32_t& code, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecGameState, kGameStateSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    code = r.I32();
    return true;
}

RecordBytes EncodeScenarioChoice(const ScenarioChoiceRecord& c)
{
    ByteWriter w;
    Head(w, kRecScenarioChoice);
    w.U8(c.check1);
    w.U8(c.check2);
    w.Zeros(2);
    w.I32(c.seed);
    // Cut leaves at least one zero in the field, which TerminatedText requires at the other end.
    w.FixedString(Cut(c.name, kScenarioNameWidth), kScenarioNameWidth);
    return Finish(w);
}

bool DecodeScenarioChoice(const uint8_t* bytes, size_t n, ScenarioChoiceRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecScenarioChoice, kScenarioChoiceSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    ScenarioChoiceRecord c;
    c.check1 = r.U8();
    c.check2 = r.U8();
    r.Skip(2);
    c.seed = r.I32();
    // The name is the one part a right size does not vouch for. The local copy keeps `out`
    // unchanged when it fails.
    if (!TerminatedText(r, kScenarioNameWidth, c.name))
        return Refuse(why, "name not terminated");
    out = std::move(c);
    return true;
}

RecordBytes EncodeGameRoomRequest(const GameRoomRequestRecord& q)
{
    ByteWriter w;
    Head(w, kRecGameRoomRequest);
    w.I32(q.code);
    w.I32(q.requester);
    w.I32(q.argument);
    return Finish(w);
}

bool DecodeGameRoomRequest(const uint8_t* bytes, size_t n, GameRoomRequestRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecGameRoomRequest, kGameRoomRequestSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    // Nothing after CheckFixed can refuse here, so the fields go straight into `out` without a
    // local copy.
    out.code = r.I32();
    out.requester = r.I32();
    out.argument = r.I32();
    return true;
}

RecordBytes EncodeChat(const ChatRecord& c)
{
    ByteWriter w;
    Head(w, kRecChat);
    w.I32(c.addressee);
    w.I32(c.sender);
    // A text too long for the field is shortened without notice to the caller.
    w.FixedString(Cut(c.text, kChatTextWidth), kChatTextWidth);
    return Finish(w);
}

bool DecodeChat(const uint8_t* bytes, size_t n, ChatRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecChat, kChatSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    ChatRecord c;
    c.addressee = r.I32();
    c.sender = r.I32();
    if (!TerminatedText(r, kChatTextWidth, c.text))
        return Refuse(why, "text not terminated");
    out = std::move(c);
    return true;
}

RecordBytes EncodeGameRules(const GameRulesRecord& g)
{
    ByteWriter w;
    Head(w, kRecGameRules);
    w.I32(g.rules);
    w.I32(g.flagWord);
    return Finish(w);
}

bool DecodeGameRules(const uint8_t* bytes, size_t n, GameRulesRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecGameRules, kGameRulesSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    out.rules = r.I32();
    out.flagWord = r.I32();
    return true;
}

RecordBytes EncodeTimeSync(double gameTime)
{
    ByteWriter w;
    Head(w, kRecTimeSync);
    // Filler that puts the time at byte 8; the decoder skips eight bytes to match, the head and
    // this.
    w.I32(0);
    w.F64(gameTime);
    return Finish(w);
}

bool IsSharedOrder(uint8_t type) { return type == 28 || type == 30 || type == 34 || type == 37 || type == 41; }

// False for every type but chat, keep-alive and the five in IsSharedOrder. A new record that
// clients send one another has to be added to one of the two lists.
bool ClientTakesFromClient(uint8_t type) { return type == kRecChat || type == kRecKeepAlive || IsSharedOrder(type); }

// Decides whether a client may take the host's time. `clock.lead` is an allowance for running
// ahead of the own clock: it grows with own time and is spent by each accepted time that is ahead.
// Were kMostHostPace 1.5 and kMostClockJump 5, then with last 100, lead 0 and own 104 the
// allowance is 0.5 * 4 = 2; a host time of 105 passes and leaves 1, while 107 is 3 ahead and is
// refused. A refusal leaves `clock` unchanged.
bool AcceptHostTime(double hostTime, double own, HostClock& clock)
{
    // NaN must go first: every comparison with it is false, so it would pass the tests below and
    // end up in `clock`.
    if (!std::isfinite(hostTime) || !std::isfinite(own) || std::fabs(hostTime - own) > kMostClockJump)
        return false;
    // Refused only when behind both. A time older than the last accepted one still passes if it is
    // not behind the own clock.
    if (hostTime < clock.last && hostTime < own)
        return false;
    // With the own clock behind the last host time, the elapsed time would be negative and shrink
    // the allowance, so the full kMostClockJump stands in for it.
    const double lead = own < clock.last ? kMostClockJump
                                         : std::min(kMostClockJump, clock.lead + (kMostHostPace - 1) * (own - clock.last));
    // A host time behind the own clock counts as zero ahead and spends nothing.
    const double ahead = std::max(0.0, hostTime - own);
    if (ahead > lead)
        return false;
    clock.lead = lead - ahead;
    clock.last = hostTime;
    return true;
}

bool DecodeTimeSync(const uint8_t* bytes, size_t n, double& gameTime, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecTimeSync, kTimeSyncSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(8);
    // Taken as it comes, without a test for a finite value; AcceptHostTime makes that test.
    gameTime = r.F64();
    return true;
}

RecordBytes EncodePauseState(const PauseStateRecord& p)
{
    ByteWriter w;
    Head(w, kRecPauseState);
    w.I32(0);
    w.I32(p.holder);
    w.I32(p.paused);
    return Finish(w);
}

bool DecodePauseState(const uint8_t* bytes, size_t n, PauseStateRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecPauseState, kPauseStateSize, why))
        return false;
    ByteReader r(bytes, n);
    // The head and the four filler bytes, so the holder is read from byte 8 and the pause from
    // byte 12.
    r.Skip(8);
    out.holder = r.I32();
    out.paused = r.I32();
    return true;
}

RecordBytes EncodeKeepAlive()
{
    ByteWriter w;
    Head(w, kRecKeepAlive);
    w.Zeros(12);
    return Finish(w);
}

bool DecodeKeepAlive(const uint8_t* bytes, size_t n, std::string* why)
{
    // Only the head and the length are checked; the twelve bytes after the head are not looked at.
    return CheckFixed(bytes, n, kRecKeepAlive, kKeepAliveSize, why);
}

RecordBytes EncodeGoalFired(const GoalFiredRecord& g)
{
    ByteWriter w;
    Head(w, kRecGoalFired);
    w.I32(0);
    w.I32(g.goalId);
    w.I32(g.value);
    w.F64(g.time);
    return Finish(w);
}

bool DecodeGoalFired(const uint8_t* bytes, size_t n, GoalFiredRecord& out, std::string* why)
{
    if (!CheckFixed(bytes, n, kRecGoalFired, kGoalFiredSize, why))
        return false;
    ByteReader r(bytes, n);
    r.Skip(8);
    out.goalId = r.I32();
    out.value = r.I32();
    out.time = r.F64();
    return true;
}

// Unlike the session records this has no size and type head, so neither Head nor Finish is used
// and DecodeHostInfo cannot check a size field.
RecordBytes EncodeHostInfo(const MPHostInfo& h)
{
    ByteWriter w;
    w.I32(1); // the reply's reference count on the host; receivers ignore it
    w.U8(h.check1);
    w.U8(h.check2);
    w.Zeros(2);
    w.I32(h.seed);
    w.FixedString(Cut(h.scenario, kScenarioNameWidth), kScenarioNameWidth);
    // The decoder reads exactly this many names, so it must equal h.names.size(). An info decoded
    // from a 12-player host has count 12 but 8 names, and encoding that again gives bytes
    // DecodeHostInfo refuses.
    w.I32(h.playerCount);
    w.Raw(h.checkBytes.data(), h.checkBytes.size());
    w.Zeros(2);
    w.I32(h.language);
    w.U32(h.version1);
    w.U32(h.version2);
    for (const std::string& name : h.names) {
        const std::string cut = Cut(name, kPlayerNameWidth);
        w.Raw(cut.data(), cut.size());
        w.U8(0);
    }
    return std::move(w.Bytes());
}

bool DecodeHostInfo(const uint8_t* bytes, size_t n, MPHostInfo& out, std::string* why)
{
    if (!bytes || n < kHostInfoHeadSize)
        return Refuse(why, "short");
    ByteReader r(bytes, n);
    r.Skip(4);
    MPHostInfo h;
    h.check1 = r.U8();
    h.check2 = r.U8();
    r.Skip(2);
    h.seed = r.I32();
    if (!TerminatedText(r, kScenarioNameWidth, h.scenario))
        return Refuse(why, "scenario not terminated");
    h.playerCount = r.I32();
    r.Bytes(h.checkBytes.data(), h.checkBytes.size());
    r.Skip(2);
    h.language = r.I32();
    h.version1 = r.U32();
    h.version2 = r.U32();
    // Bounds the loop below before any name is read.
    if (h.playerCount < 0 || h.playerCount > kMaxSessionPlayers)
        return Refuse(why, "count");
    for (int32_t i = 0; i < h.playerCount; ++i) {
        std::string name;
        if (!TrailingName(r, name))
            return Refuse(why, "name past the end");
        // Names past the limit are read and dropped, so each must still end properly, while
        // playerCount keeps the full number.
        if (h.names.size() < kMaxHostInfoNames)
            h.names.push_back(std::move(name));
    }
    if (!r.Ok())
        return Refuse(why, "short");
    out = std::move(h);
    return true;
}
