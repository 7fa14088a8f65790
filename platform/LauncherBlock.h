// The launcher handshake's shared block: POSIX shared memory "/velmora-NAME" of 1,056 bytes,
// owner-only, with little-endian 32-bit fields that the game and an outside launcher share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

namespace launcher {
constexpr size_t kInUse = 0;        // game: 1 while its handshake runs
constexpr size_t kPollCount = 4;    // game: one more per poll
constexpr size_t kSequence = 8;     // launcher: changes while it is alive
constexpr size_t kReplyWanted = 12; // launcher: non-zero while it waits for a reply
constexpr size_t kState = 16;       // both: 0 idle, 1 posted, 2 taken, 3 replied, 5 taken and busy
constexpr size_t kCommand = 20;     // launcher
constexpr size_t kReply = 24;       // game
constexpr size_t kDataLength = 28;  // launcher
constexpr size_t kData = 32;        // launcher: 1,024 bytes
constexpr size_t kMaxData = 1024;
constexpr size_t kBlockSize = 1056;
} // namespace launcher

class LauncherBlock {
public:
    LauncherBlock() = default;
    ~LauncherBlock() { Close(); }
    LauncherBlock(const LauncherBlock&) = delete;
    LauncherBlock& operator=(const LauncherBlock&) = delete;

    // The game's side: creates the block (mode 0600) and holds it while open, or opens it when
    // another running game holds it (*existed true); a block left by a game that is gone is
    // removed and made anew. The launcher's side (create false) opens an existing block only. Refused with
    // a reason: a name that is not 1-64 letters, digits, '-' or '_', a block another user owns,
    // one shared with group or others, or one of another size.
    bool Open(const std::string& name, bool create, std::string* why, bool* existed = nullptr);
    // Unmaps; the game's side also removes the name.
    void Close();
    bool IsOpen() const { return m_data != nullptr; }
    // False once the block's size has changed under us (another process of the user cut it): no
    // field is read or written from then on, as the memory behind the mapping may be gone.
    bool Intact() const;

    // Fields are read and written whole, with acquire and release, as the other process may
    // change them at any moment.
    uint32_t Load(size_t offset) const;
    void Store(size_t offset, uint32_t value);
    // The command data, its length clamped to the block.
    std::string Data() const;
    void SetData(const std::string& data);

    static std::string PathOf(const std::string& name) { return "/velmora-" + name; }

private:
    uint8_t* m_data = nullptr;
    int m_fd = -1; // kept open: its size is checked before each access, and the game holds its lock
    mutable bool m_broken = false;
    std::string m_path;
    bool m_owner = false;
};

} // namespace platform
