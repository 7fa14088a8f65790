// loadout: makes a weapon loadout file from its text form, copies one through the reader and
// writer, and prints what the fire-control model reads from one. Status 1 for input that cannot be
// read or used and for a file that cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/StationGameObjects.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/db/GameDatabase.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/WeaponInventory.h"
#include "tools/loadout/LoadoutText.h"

namespace {

// Picks a command by its word and argument count; the command's return value becomes the exit
// status. Make turns text into bytes with LoadoutFromText and has WeaponInventory read them back
// before they are written, while Copy and Print start from ReadInventory. The reader answers
// refused bytes with a built-in load rather than a failure, so the commands look at Layout() to
// tell: make and copy stop there, and print shows that load as layout=builtin. ReadInput and
// WriteFile print their own messages, so callers only turn their result into a status.
int Usage()
{
    std::fprintf(stderr, "usage: loadout make SRC OUT | copy IN OUT | print FILE [--db DIR]\n");
    return 2;
}

void LogToStderr(const char* line) { std::fputs(line, stderr); }

std::string Shown(const std::string& path) { return platform::PrintableName(path); }

// Loadouts and their texts are small: anything larger is not one.
constexpr size_t kMaxInputBytes = size_t(1) << 20;

// One message covers a missing path, a folder, a pipe and a file above 1 << 20 = 1048576 bytes,
// because the bool does not tell them apart.
bool ReadInput(const char* path, std::vector<uint8_t>& bytes)
{
    if (platform::ReadWholeFile(path, bytes, kMaxInputBytes))
        return true;
    std::fprintf(stderr, "loadout: cannot read %s: not a readable regular file of at most 1 MiB\n", Shown(path).c_str());
    return false;
}

// A null from LoadSubString becomes an empty name, since a std::string cannot be built from null.
// It reads from the library that LoadSubTextLibrary loaded, so Print installs it only after that
// call succeeds.
std::string SubText(int32_t id)
{
    const char* text = LoadSubString(id);
    return text ? text : "";
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string error;
    if (platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size(), false, &error))
        return true;
    std::fprintf(stderr, "loadout: cannot write %s: %s\n", Shown(path).c_str(), Shown(error).c_str());
    return false;
}

int Make(const char* src, const char* out)
{
    std::vector<uint8_t> text;
    if (!ReadInput(src, text))
        return 1;
    int32_t line = 0;
    std::string error;
    // Built from the whole byte range, so a zero byte in the file does not cut the text short.
    const std::vector<uint8_t> bytes = LoadoutFromText(std::string(text.begin(), text.end()), &line, &error);
    if (bytes.empty()) {
        // The message quotes the line's words: control bytes stay off the terminal.
        std::fprintf(stderr, "%s:%d: %s\n", Shown(src).c_str(), line, Shown(error).c_str());
        return 1;
    }
    // The new bytes go through the reader before they are written: a text can parse line by line
    // and still give a stream the reader refuses. FallbackReason then says why, and OUT is left
    // alone.
    auto check = WeaponInventory::FromBytes(bytes.data(), bytes.size(), FireControlServices{nullptr, &LogToStderr, nullptr, nullptr});
    if (check->Layout() != InventoryLayout::Stream) {
        std::fprintf(stderr, "%s: %s\n", Shown(src).c_str(), check->FallbackReason().c_str());
        return 1;
    }
    return WriteFile(out, bytes) ? 0 : 1;
}

// Null when the file cannot be read; a file the reader refuses gives the built-in load.
std::unique_ptr<WeaponInventory> ReadInventory(const char* path, const FireControlServices& services)
{
    std::vector<uint8_t> bytes;
    if (!ReadInput(path, bytes))
        return nullptr;
    return WeaponInventory::FromBytes(bytes.data(), bytes.size(), services);
}

int Copy(const char* in, const char* out)
{
    // Only the log is supplied: a copy needs no names from a text library.
    auto inventory = ReadInventory(in, FireControlServices{nullptr, &LogToStderr, nullptr, nullptr});
    if (!inventory)
        return 1;
    // A refused file would come out as the built-in load: that is no copy of it.
    if (inventory->Layout() == InventoryLayout::BuiltIn) {
        std::fprintf(stderr, "loadout: %s is refused (%s); nothing written\n", Shown(in).c_str(),
                     inventory->FallbackReason().c_str());
        return 1;
    }
    // The output is written from the model and not from the input bytes, so it shows what the
    // reader kept.
    return WriteFile(out, inventory->SaveBytes()) ? 0 : 1;
}

// The submarine class of a loadout file "<class>_<player>.lod".
std::string ClassOfFile(const std::string& path)
{
    // For "saves/abc_1.lod" the slash is at 5, the name is "abc_1.lod", its underscore is at 3 and
    // the result is "abc". The first underscore ends the class, and a name without one gives an
    // empty string.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t underscore = name.find('_');
    return underscore == std::string::npos ? std::string() : name.substr(0, underscore);
}

int Print(const char* path, const char* dbFolder)
{
    GameDatabase db;
    FireControlServices services{nullptr, &LogToStderr, nullptr, nullptr};
    if (dbFolder) {
        if (!db.Load(dbFolder)) {
            std::fprintf(stderr, "loadout: the database of %s does not load\n", Shown(dbFolder).c_str());
            return 1;
        }
        ControllerDefinition definition;
        definition.name = ClassOfFile(path);
        definition.textLibrary = "SUBTEXTE.DLL";
        // The text library is optional: without it subText stays null and the print goes on,
        // whereas a database that does not load ends the command. This has to precede
        // ReadInventory, which takes the services as they are at that moment.
        if (LoadSubTextLibrary(definition, platform::JoinPath(dbFolder, "interface")))
            services.subText = &SubText;
    }
    auto inventory = ReadInventory(path, services);
    if (!inventory)
        return 1;
    // BuiltIn is tested first because the built-in load has 18 stations and would otherwise print
    // as firecontrol. Of the loads read from a file, 20 stations print as loadout and other counts
    // as firecontrol.
    const char* layout = inventory->Layout() == InventoryLayout::BuiltIn ? "builtin"
                         : inventory->GetStationCount() == 20    ? "loadout"
                                                                 : "firecontrol";
    std::printf("inventory format=%d layout=%s stations=%d lists=%d rooms=%d stock=%d\n", kInventoryFormat, layout,
                inventory->GetStationCount(), inventory->GetTypeListCount(), inventory->GetRoomCount(), inventory->GetStockCount());
    for (int32_t i = 0; i < inventory->GetStationCount(); ++i) {
        int32_t kind = 0, number = 0;
        // Kind and number are worked out from the index and the groups, not read from the
        // station's record.
        StationKindAt(inventory->Groups(), i, &kind, &number);
        const StationRecord* s = inventory->GetStationRecord(i);
        std::printf("station %d kind=%d number=%d list=%d loaded=%d weapon=%d room=%d\n", i, kind, number, s->typeList, s->loadedEntry,
                    inventory->GetLoadedWeaponId(i), s->room);
    }
    for (int32_t r = 0; r < inventory->GetRoomCount(); ++r)
        for (const RoomEntry& e : inventory->RoomAt(r)->entries) {
            // Weapon 0 ends a room's list, so slots after it are not printed.
            if (e.weapon == 0)
                break;
            std::printf("room %d id=%d weapon=%d count=%d\n", r, inventory->RoomAt(r)->id, e.weapon, e.count);
        }
    for (int32_t g = 0; g < inventory->GetStockCount(); ++g)
        std::printf("stock %d count=%d\n", inventory->StockAt(g)->weapon, inventory->StockAt(g)->count);
    if (dbFolder) {
        DatabaseView view(&db);
        // The names come from the database, so the links are resolved before the nodes are listed.
        inventory->ResolveLinks(&view);
        for (const WeaponNode& node : inventory->GetWeaponNodes())
            std::printf("node %d category=%d name=\"%s\"\n", node.weapon, node.category, node.name.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // argc counts the program name, so two operands make 4. The counts are exact: "print FILE
    // --db" also has 4 words, matches no branch and ends in Usage.
    if (argc == 4 && !std::strcmp(argv[1], "make"))
        return Make(argv[2], argv[3]);
    if (argc == 4 && !std::strcmp(argv[1], "copy"))
        return Copy(argv[2], argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "print"))
        return Print(argv[2], nullptr);
    if (argc == 5 && !std::strcmp(argv[1], "print") && !std::strcmp(argv[3], "--db"))
        return Print(argv[2], argv[4]);
    return Usage();
}
