// The matchmaking file "Halvorine.xml" the matchmaking service leaves in the root folder: who
// hosts, who joins, how many play and the settings the host imposes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MatchmakingPlayer {
    static constexpr uint8_t kHost = 0x01, kLocal = 0x10;
    std::string name;    // at most 29 characters
    std::string address; // at most 15 characters
    uint8_t flags = 0;
};

struct MatchmakingFile {
    static constexpr int kSettings = 24;
    std::vector<MatchmakingPlayer> players; // in the order their elements end
    int32_t clientCount = 0;                // 1 to 8, else 0
    std::array<int32_t, kSettings> settings{};

    // The first host's address; empty without one.
    std::string HostAddress() const;
    const MatchmakingPlayer* FindByAddress(const std::string& address) const;
    const MatchmakingPlayer* LocalPlayer() const;
    // Ids 0-23 as read (0 unset); 18 is the override mask of settings 9-17; -1 for others.
    int32_t Setting(int32_t id) const;
    // The players a session started from the file may hold: 8 when the file gives no count.
    int32_t LaunchMaximum() const { return clientCount > 0 ? clientCount : 8; }
};

// False for a malformed document or one with an element whose name begins with "qu".
bool ParseMatchmaking(const char* data, size_t size, MatchmakingFile& out);
bool ReadMatchmakingFile(const std::string& path, MatchmakingFile& out);
