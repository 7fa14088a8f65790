// The player's weapon loadout file ("<root>/<submarine>_<player>.lod") as the stations get it: a
// stream over an in-memory copy. The file itself changes only when the player keeps the loadout
// (the loadout screen's OK), and then whole, through the safe writer; Cancel writes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Velmora/media/FileStream.h"

struct EntityRecord;

class LoadoutStream : public FileStream {
public:
    explicit LoadoutStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    int32_t Tell() override { return static_cast<int32_t>(m_pos); }
    // Positions past the end are held at the end.
    void Seek(int32_t position) override;
    void SeekEnd() override { m_pos = m_bytes.size(); }
    void Rewind() override { m_pos = 0; }
    int32_t Read(void* buffer, uint32_t bytes) override;
    // A write at the start begins the file anew, so a shorter loadout leaves no old tail.
    int32_t Write(const void* buffer, uint32_t bytes) override;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A loadout file larger than this is refused on opening.
inline constexpr size_t kMaxLoadoutBytes = size_t(1) << 20;

// Training, single missions and campaigns keep a loadout file; saved games and multiplayer not.
bool GameModeKeepsLoadout(int32_t gameMode);
// Closes any open loadout file first. Null when the mode keeps none, a name is empty or not a bare
// name, or (for reading) the file is missing, unreadable or too large. For writing a missing file
// starts empty.
LoadoutStream* OpenLoadoutFile(const std::string& rootFolder, const char* submarine, const char* player, int32_t gameMode,
                               bool forReading);
// The command the loadout screen's OK sends through the station's host window.
inline constexpr int32_t kKeepLoadoutCommand = 15002;
// The loadout screen's OK: the open copy is rewound, for the station to write it anew, and
// written back when the file is closed.
void KeepLoadoutFile();
// Writes a kept copy through the safe writer and destroys the stream; false when that write
// failed (the old file stays whole). With a game database loaded, a kept copy that names a weapon
// the database lacks is refused, as a failed write is.
bool CloseLoadoutFile();
// Why the bytes of a weapon loadout cannot be kept ("" when they can): every weapon its type lists,
// stowage rooms and stock name must be one the known function accepts, and the bytes must be one
// whole inventory stream.
std::string UnknownLoadoutWeapon(const std::vector<uint8_t>& bytes, const std::function<bool(int32_t weapon)>& known);
// The file and the reason of the last kept copy that could not be written, taken once (for the
// loadout screen to tell the player); empty when none failed since the last call.
struct LoadoutWriteFailure {
    std::string file, reason;
};
LoadoutWriteFailure TakeLoadoutWriteFailure();
LoadoutStream* OpenLoadout();

// The descriptions the stations ask for (action 15630): the reference book's page of a database
// entity's class, as the book files it. The front end owns the book and hands its lookup in once.
using ReferencePageLookup = std::function<bool(const EntityRecord& entity, std::string& page)>;
void SetReferencePageLookup(ReferencePageLookup lookup);
// The page of the entity with that record number in the mission's database (the loadout screen
// lends the front end's), NUL-terminated and held until the next call; null with length 0 when
// the database lacks the entity or the book its page.
const char* StationReferencePage(int32_t entityNumber, int32_t* length);

// What the stations' routers open (mode 0 reading, 1 writing): the played submarine's file of the
// configured player ("Player" when none is); null while a saved mission is restored or without a
// submarine.
LoadoutStream* OpenLoadoutStream(int32_t mode);
