// The matchmaking file's reader.
#include "Velmora/multiplayer/Matchmaking.h"

#include <cstdlib>

#include "Velmora/shell/DebugPrint.h"
#include "platform/FileIO.h"
#include "platform/xml/XmlReader.h"

namespace {

// Turns the matchmaking XML into a MatchmakingFile and answers lookups on the result.
// ReadMatchmakingFile loads at most 1 MiB (1 << 20 = 1048576 bytes) and hands it to
// ParseMatchmaking, which drives a Reader through the XML parser's callbacks. The Reader gathers
// one player or one setting at a time and commits it to the file when its element ends.
constexpr size_t kMaxFileBytes = 1 << 20;

int32_t Number(const std::string& text)
{
    // Gives -1 when no digits start the text, as strtol then leaves end at the beginning. Text
    // after the digits is ignored, so "12x" gives 12.
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || end == text.c_str() || v < -2147483647L || v > 2147483647L)
        return -1;
    return static_cast<int32_t>(v);
}

class Reader final : public platform::xml::XmlHandler {
public:
    explicit Reader(MatchmakingFile& file) : m_file(file) {}

    bool StartElement(const std::string& name, const platform::xml::XmlAttributes& attributes) override
    {
        // Tests only the first two characters, so "quit" and "query" both stop the parse;
        // returning false is what makes ParseXml fail.
        if (name.compare(0, 2, "qu") == 0) {
            DebugPrint("\n<qu> tag encountered, parsing aborted.\n");
            return false;
        }
        if (name == "HOST" || name == "CLIENT") {
            // Starts from a blank player so that nothing carries over from the one before. The
            // local mark is found by attribute value alone; the key is not looked at.
            m_player = MatchmakingPlayer{};
            m_player.flags = name == "HOST" ? MatchmakingPlayer::kHost : 0;
            m_inPlayer = true;
            for (const auto& [key, value] : attributes)
                if (value == "local")
                    m_player.flags |= MatchmakingPlayer::kLocal;
        } else if (name == "GAME_SETTING") {
            m_id = m_value = -1;
        }
        return true;
    }

    void EndElement(const std::string& name, const std::string& text) override
    {
        if (name == "HOST" || name == "CLIENT") {
            // A player nested in another takes over m_player and closes it here, so the outer end
            // tag finds m_inPlayer false and adds nothing.
            if (m_inPlayer)
                m_file.players.push_back(m_player);
            m_inPlayer = false;
        } else if (name == "NAME" && m_inPlayer) {
            m_player.name = text.substr(0, 29);
        } else if (name == "IPADDRESS" && m_inPlayer) {
            m_player.address = text.substr(0, 15);
        } else if (name == "CLIENT_COUNT") {
            const int32_t n = Number(text);
            m_file.clientCount = n >= 1 && n <= 8 ? n : 0;
        } else if (name == "GAME_SETTING_ID") {
            m_id = Number(text);
        } else if (name == "GAME_SETTING_VALUE") {
            m_value = Number(text);
        } else if (name == "GAME_SETTING") {
            // Stored at the closing tag, so id and value may come in either order. An id outside 0
            // to 23 is dropped, a repeated id overwrites, and a missing value is stored as -1.
            if (m_id >= 0 && m_id < MatchmakingFile::kSettings)
                m_file.settings[static_cast<size_t>(m_id)] = m_value;
            m_id = m_value = -1;
        }
    }

private:
    MatchmakingFile& m_file;
    MatchmakingPlayer m_player;
    bool m_inPlayer = false;
    int32_t m_id = -1, m_value = -1;
};

} // namespace

std::string MatchmakingFile::HostAddress() const
{
    for (const MatchmakingPlayer& p : players)
        if (p.flags & MatchmakingPlayer::kHost)
            return p.address;
    return {};
}

const MatchmakingPlayer* MatchmakingFile::FindByAddress(const std::string& address) const
{
    // The pointer goes into players, so it holds only until that vector changes or the file is
    // destroyed.
    for (const MatchmakingPlayer& p : players)
        if (p.address == address)
            return &p;
    return nullptr;
}

const MatchmakingPlayer* MatchmakingFile::LocalPlayer() const
{
    for (const MatchmakingPlayer& p : players)
        if (p.flags & MatchmakingPlayer::kLocal)
            return &p;
    return nullptr;
}

int32_t MatchmakingFile::Setting(int32_t id) const
{
    if (id == 18) {
        // Bit i stands for setting 9 + i: with only 9 and 17 non-zero the mask is 1 | 256 = 257. A
        // value the file gives for 18 itself is not returned.
        int32_t mask = 0;
        for (int i = 0; i < 9; ++i)
            if (settings[static_cast<size_t>(9 + i)] != 0)
                mask |= 1 << i;
        return mask;
    }
    return id >= 0 && id < kSettings ? settings[static_cast<size_t>(id)] : -1;
}

bool ParseMatchmaking(const char* data, size_t size, MatchmakingFile& out)
{
    MatchmakingFile file;
    Reader reader(file);
    std::string error;
    const bool ok = platform::xml::ParseXml(data, size, reader, &error);
    if (!ok)
        DebugPrint("\nParseXML result code: %s\n\n", error.c_str());
    // Moved even after a failed parse, so out loses its old contents and holds whatever was
    // committed before the error. Callers must go by the result.
    out = std::move(file);
    return ok;
}

bool ReadMatchmakingFile(const std::string& path, MatchmakingFile& out)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxFileBytes)) {
        out = MatchmakingFile{};
        return false;
    }
    return ParseMatchmaking(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out);
}
