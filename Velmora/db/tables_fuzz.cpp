// Fuzz target: arbitrary bytes as the table files of every kind (the input is cut into eleven
// pieces by its leading length bytes), loaded, linked and looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "Velmora/db/GameDatabase.h"

namespace {

void Ignore(int32_t, int32_t, const char*, int32_t, const char*, int32_t) {}

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/velmora-dbfuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string f = made ? made : "dbfuzz";
        platform::MakeFolders(platform::JoinPath(f, "Database"));
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    for (int k = 0; k < kDbTableCount; ++k) {
        const DbTable kind = static_cast<DbTable>(k);
        // Each piece is a whole number of records plus a few bytes, sized by one input byte.
        size_t length = 0;
        if (at < size)
            length = data[at++] * DatabaseRecordSize(kind) / 16;
        if (length > size - at)
            length = size - at;
        const std::string path = platform::JoinPath(platform::JoinPath(Folder(), "Database"), std::string("f.e") + DatabaseKindLetters(kind));
        platform::WriteWholeFileAtomic(path, data + at, length);
        at += length;
    }
    GameDatabase db;
    db.SetErrorCallback(&Ignore);
    if (db.Load(Folder().c_str())) {
        db.OpenShipbasedAircraft();
        for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
            const EntityRecord* e = db.GetEntityRecordAt(i);
            db.GetObjectRecordOfEntity(i);
            db.GetClassRecord(e->classLink);
            db.FindObjectIndexByName(RecordText(e->tagName).c_str());
        }
        for (int32_t i = 0; i < db.GetProfileCount(); ++i)
            db.GetProfileLinks(*db.GetProfileRecord(static_cast<int16_t>(i)));
        db.CloseShipbasedAircraft();
    }
    return 0;
}
