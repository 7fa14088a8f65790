/*
 * Checks the settings store from two sides: as keys and values in memory that go through Serialize
 * and Parse, and as a file that goes through Load and Save. The file tests each work in a
 * temporary folder named after the process id, which they clear at the start and remove at the
 * end. Most of them use a second store on the same path, so that what they read comes from the
 * disk and not from memory. The hard cases are damaged text, the numbered copies kept of it,
 * links, pipes and devices. The last test changes environment variables of the whole process and
 * puts them back.
 */
#include "platform/SettingsStore.h"
#include "platform/FileIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {
const char* kKey = "Software\\Halvorine\\Velmora\\1.0";
}

TEST(SettingsStore, TypedValuesRoundTripThroughText)
{
    SettingsStore s;
    // The quotes and the backslash must be escaped on writing and restored on reading.
    s.SetString(kKey, "rootInstallPath", "/home/sea \"quoted\"\\path");
    s.SetDword(kKey, "aLetter", 'e');
    s.SetBinary(kKey, "blob", {0x00, 0xAB, 0xFF});
    s.SetString("Software\\Halvorine\\Velmora\\1.0\\Players", "last", "Ahab");
    std::string text = s.Serialize();

    SettingsStore t;
    std::string error;
    ASSERT_TRUE(t.Parse(text, &error)) << error;
    EXPECT_EQ(t.GetString(kKey, "ROOTINSTALLPATH").value_or("?"), "/home/sea \"quoted\"\\path");
    // Another spelling of the same key: '/' separators, lower case and a trailing separator all
    // lead to it.
    EXPECT_EQ(t.GetDword("software/halvorine/velmora/1.0/", "aletter").value_or(0), uint32_t('e'));
    EXPECT_EQ(t.Get(kKey, "blob")->bytes, (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
    EXPECT_FALSE(t.GetDword(kKey, "rootInstallPath").has_value()); // wrong type
    // Equal text after a second round shows that order, spelling and number format are kept too.
    EXPECT_EQ(t.Serialize(), text);
}

// Bytes of another registry type keep it, in the export form "hex(N):".
TEST(SettingsStore, ValuesOfOtherTypesKeepTheirType)
{
    // Set is used directly because SetBinary has no parameter for the type.
    SettingsValue list;
    list.kind = SettingsValue::Kind::Binary;
    list.bytes = {'a', 0, 0};
    list.type = 7;
    SettingsValue wide = list;
    wide.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // Three hex digits, so a type longer than one digit is covered in both directions.
    wide.type = 0x10b;
    SettingsStore s;
    s.Set(kKey, "list", list);
    s.Set(kKey, "wide", wide);
    const std::string text = s.Serialize();
    EXPECT_NE(text.find("\"list\"=hex(7):61,00,00"), std::string::npos) << text;
    SettingsStore t;
    ASSERT_TRUE(t.Parse(text));
    EXPECT_EQ(t.Get(kKey, "list")->type, 7u);
    EXPECT_EQ(t.Get(kKey, "wide")->type, 0x10bu);
    EXPECT_EQ(t.Get(kKey, "wide")->bytes, wide.bytes);
    EXPECT_EQ(t.Serialize(), text);
    // In turn: no digits, no "):" at all, a character that is not hex, nine digits where eight are
    // the limit, and a missing colon after the bracket.
    for (const char* bad : {"[K]\n\"x\"=hex():00\n", "[K]\n\"x\"=hex(7:00\n", "[K]\n\"x\"=hex(1g):00\n", "[K]\n\"x\"=hex(123456789):00\n",
                            "[K]\n\"x\"=hex(2)00\n"})
        EXPECT_FALSE(SettingsStore().Parse(bad)) << bad;
}

TEST(SettingsStore, KeysAndValuesAreManaged)
{
    SettingsStore s;
    s.SetDword("A\\B", "x", 1);
    s.SetDword("A\\B\\C", "y", 2);
    s.SetDword("A\\D", "z", 3);
    // Replaces the 1 set above instead of adding a second value, which is why ValueNames below
    // lists "x" alone, in its first spelling.
    s.SetDword("A\\b", "X", 4); // same key, same value name
    EXPECT_EQ(s.GetDword("a\\b", "x").value_or(0), 4u);
    // "A" has no entry of its own; its children come from the longer paths. "B" is listed once
    // although "A\B" and "A\B\C" both lead to it.
    EXPECT_EQ(s.SubKeys("A"), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(s.ValueNames("A\\B"), (std::vector<std::string>{"x"}));
    EXPECT_TRUE(s.DeleteValue("A\\B", "X"));
    EXPECT_FALSE(s.DeleteValue("A\\B", "X"));
    // Takes "A\B\C" along, while the sibling "A\D" stays.
    EXPECT_TRUE(s.DeleteKey("a\\b"));
    EXPECT_FALSE(s.HasKey("A\\B\\C"));
    EXPECT_TRUE(s.HasKey("A\\D"));
}

TEST(SettingsStore, MalformedTextIsRefused)
{
    // Each text breaks one rule of Parse: a value before any key, an open header, nine dword
    // digits, a digit that is not hex, half a byte, a wrong separator, an open string, an unknown
    // type and a name without quotes.
    const char* bad[] = {
        "\"x\"=\"outside a key\"\n",
        "[Unterminated\n",
        "[K]\n\"x\"=dword:123456789\n",
        "[K]\n\"x\"=dword:12g4\n",
        "[K]\n\"x\"=hex:0\n",
        "[K]\n\"x\"=hex:00;01\n",
        "[K]\n\"x\"=\"unterminated\n",
        "[K]\n\"x\"=word:1\n",
        "[K]\nx=\"1\"\n",
    };
    for (const char* text : bad) {
        SettingsStore s;
        s.SetDword("Keep", "v", 1);
        std::string error;
        EXPECT_FALSE(s.Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty());
        // The header line "[K]" was fine in most of these texts, yet no part of a rejected text
        // may reach the store.
        EXPECT_FALSE(s.HasKey("K"));
    }
    SettingsStore ok;
    // CRLF line ends, a comment, a blank line and a binary value without bytes are all valid; 1f
    // is 1 * 16 + 15 = 31.
    EXPECT_TRUE(ok.Parse("# comment\r\n\r\n[K]\r\n\"x\"=dword:0000001f\r\n\"e\"=hex:\r\n"));
    EXPECT_EQ(ok.GetDword("K", "x").value_or(0), 31u);
    EXPECT_TRUE(ok.Get("K", "e")->bytes.empty());
}

TEST(SettingsStore, SavesAtomicallyAndLoads)
{
    fs::path dir = fs::temp_directory_path() / ("velmora_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The folder "nested" does not exist yet, so Save has to create it.
    std::string file = (dir / "nested" / "settings.reg").string();
    SettingsStore s(file);
    EXPECT_TRUE(s.Load()); // missing file: empty store
    s.SetString(kKey, "cdInstallPath", "/data/disc");
    ASSERT_TRUE(s.Save());
    SettingsStore t(file);
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.GetString(kKey, "cdInstallPath").value_or(""), "/data/disc");
    for (const auto& e : fs::directory_iterator(dir / "nested"))
        EXPECT_EQ(e.path().filename(), "settings.reg"); // no temporary left behind
    // It may hold secrets: readable by its owner only.
    auto perms = fs::status(file).permissions();
    // Masks out the owner's bits; what is left must be empty for both group and others.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    fs::remove_all(dir);
}

TEST(SettingsStore, UnreadableFileIsKeptBeforeASaveReplacesIt)
{
    fs::path dir = fs::temp_directory_path() / ("velmora_settings_bad_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string file = (dir / "settings.reg").string();
    // The first value is valid and only the second is broken, which shows that the good line is
    // not loaded either and that the copy holds both.
    const std::string text = "[K]\n\"mine\"=dword:00000007\n\"typo\"=dword:zz\n";
    ASSERT_TRUE(WriteWholeFileAtomic(file, text.data(), text.size()));

    SettingsStore s(file);
    std::string error;
    EXPECT_FALSE(s.Load(&error));
    // The message has to tell the user where the copy went.
    EXPECT_NE(error.find("settings.reg.bad"), std::string::npos) << error;
    EXPECT_FALSE(s.HasKey("K"));
    // The save replaces the damaged file, so from here on the old text exists only in the copy.
    s.SetDword("K", "fresh", 1);
    ASSERT_TRUE(s.Save());

    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadWholeFile(file + ".bad", kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), text);
    SettingsStore t(file);
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.GetDword("K", "fresh").value_or(0), 1u);
    fs::remove_all(dir);
}

namespace {
// "<file>.bad", "<file>.bad.1", ...
std::string Copy(const std::string& file, int n)
{
    // n = 0 chooses the format without a number, which ignores the extra argument.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, n ? ".bad.%d" : ".bad", n);
    return file + suffix;
}

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

// A file with one bad line (a type past eight digits, none, not hex, not closed) fails to load,
// and says which file, which line and where the file is kept; the store keeps saying so until a
// load goes through.
TEST(SettingsStore, ABadLineIsReportedWithItsFileItsLineAndTheKeptCopy)
{
    fs::path dir = fs::temp_directory_path() / ("velmora_settings_line_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "settings.reg").string();
    // The text after "broken"= and the reason Load must report for it.
    const struct Case {
        const char* value;
        const char* why;
    } cases[] = {{"hex(123456789):00", "bad hex type"},
                 {"hex():00", "bad hex type"},
                 {"hex(zz):00", "bad hex type"},
                 {"hex(1", "bad hex type"},
                 {"hex(2):0", "bad hex value"}};
    for (const Case& c : cases) {
        const std::string text = std::string("[K]\n\"fine\"=dword:00000001\n\"broken\"=") + c.value + "\n";
        ASSERT_TRUE(WriteWholeFileAtomic(file, text.data(), text.size()));
        SettingsStore s(file);
        std::string error;
        EXPECT_FALSE(s.Load(&error)) << c.value;
        // Compares the whole message, so a change to its wording in Load or Parse has to be made
        // here as well.
        EXPECT_EQ(error, "settings file " + file + ", line 3: " + c.why + "; the file is kept as " + file + ".bad");
        EXPECT_EQ(s.LoadError(), error) << c.value;
        EXPECT_EQ(ReadText(file + ".bad"), text) << c.value;
    }
    const std::string good = "[K]\n\"fine\"=dword:00000001\n";
    ASSERT_TRUE(WriteWholeFileAtomic(file, good.data(), good.size()));
    SettingsStore s(file);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.LoadError(), "");
    fs::remove_all(dir);
}

TEST(SettingsStore, FailedParsesKeepNumberedCopies)
{
    fs::path dir = fs::temp_directory_path() / ("velmora_settings_copies_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "settings.reg").string();
    // A link planted where the oldest copy moves to is replaced itself, never written through.
    std::ofstream(dir / "victim") << "victim";
    // The link starts at ".bad.2" and moves one place in each of the first two rounds, to
    // ".bad.4". In round 5 the rename of ".bad.3" replaces it there.
    fs::create_symlink(dir / "victim", file + ".bad.2");
    for (int i = 1; i <= 7; ++i) {
        char text[64];
        // The digit i marks the round, and the "zz" after it makes the dword invalid.
        const int size = std::snprintf(text, sizeof text, "[K]\n\"broken\"=dword:%dzz\n", i);
        ASSERT_TRUE(WriteWholeFileAtomic(file, text, size_t(size)));
        SettingsStore s(file);
        EXPECT_FALSE(s.Load());
        // Looked at midway, before any copy has been dropped.
        if (i == 3) {
            // Three failed parses, three copies, newest first.
            const char* expected[] = {":3zz", ":2zz", ":1zz"};
            for (int n = 0; n < 3; ++n)
                EXPECT_NE(ReadText(Copy(file, n)).find(expected[n]), std::string::npos) << n;
        }
    }
    // Five copies at most.
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(dir))
        copies.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"settings.reg", "settings.reg.bad", "settings.reg.bad.1", "settings.reg.bad.2",
                                                 "settings.reg.bad.3", "settings.reg.bad.4", "victim"}));
    // Seven rounds with five places leave rounds 7 to 3: the newest in ".bad", round 3 in
    // ".bad.4", and rounds 1 and 2 dropped.
    EXPECT_NE(ReadText(Copy(file, 0)).find(":7zz"), std::string::npos);
    EXPECT_NE(ReadText(Copy(file, 4)).find(":3zz"), std::string::npos);
    // The link's target still has its text, so nothing was written through the link on its way.
    EXPECT_EQ(ReadText(dir / "victim"), "victim");
    fs::remove_all(dir);
}

TEST(SettingsStore, OddFilesAreUpdatedThroughTheirLinkOrRefusedAndKept)
{
    fs::path dir = fs::temp_directory_path() / ("velmora_settings_odd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles" / "settings.reg") << "[K]\n\"v\"=dword:00000001\n";
    fs::create_symlink(dir / "dotfiles" / "settings.reg", dir / "linked.reg");
    fs::create_symlink(dir / "dotfiles" / "absent.reg", dir / "dangling.reg");
    // Nobody writes to this pipe, so a Load that opened it for reading could hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.reg").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "null.reg");
    std::ofstream(dir / "readonly.reg") << "[K]\n\"v\"=dword:00000002\n";
    fs::permissions(dir / "readonly.reg", fs::perms::owner_read | fs::perms::group_read);

    // A link: loaded from and saved to the file it names, and still a link.
    SettingsStore linked((dir / "linked.reg").string());
    ASSERT_TRUE(linked.Load());
    EXPECT_EQ(linked.GetDword("K", "v").value_or(0), 1u);
    linked.SetDword("K", "v", 5);
    ASSERT_TRUE(linked.Save());
    // Replacing the link with a plain file would also make the save succeed, so both the link and
    // its target are checked.
    EXPECT_TRUE(fs::is_symlink(dir / "linked.reg"));
    EXPECT_NE(ReadText(dir / "dotfiles" / "settings.reg").find("dword:00000005"), std::string::npos);

    // loads is the result expected from Load, and saveSays a part of the message with which Save
    // must refuse.
    struct Case {
        const char* name;
        bool loads;
        const char* saveSays;
    } cases[] = {
        {"dangling.reg", true, "missing file"},
        {"pipe.reg", false, "not a regular file"},
        {"null.reg", false, "not a regular file"},
        {"readonly.reg", true, "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / c.name;
        // symlink_status looks at the entry itself, not at a link's target, so the later
        // comparison notices a link or pipe that was replaced by a file.
        const auto typeBefore = fs::symlink_status(p).type();
        SettingsStore s(p.string());
        std::string error;
        EXPECT_EQ(s.Load(&error), c.loads) << error; // a pipe never blocks the reader
        s.SetDword("K", "v", 9);
        EXPECT_FALSE(s.Save(&error));
        EXPECT_NE(error.find(c.saveSays), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(p).type(), typeBefore);
    }
    // The refused saves must leave no trace: no target made for the dangling link, and the old
    // value and mode kept in the read-only file.
    EXPECT_FALSE(fs::exists(dir / "dotfiles" / "absent.reg"));
    EXPECT_NE(ReadText(dir / "readonly.reg").find("dword:00000002"), std::string::npos);
    EXPECT_EQ(fs::status(dir / "readonly.reg").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::remove_all(dir);
}

TEST(SettingsStore, DefaultLocationFollowsTheEnvironment)
{
    const char* old = std::getenv("VELMORA_SETTINGS");
    // Copied at once, because setenv and unsetenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("VELMORA_SETTINGS", "/tmp/x/settings.reg", 1);
    // The first variable wins and is used as the whole path; XDG_CONFIG_HOME below is only the
    // folder that the rest is added to.
    EXPECT_EQ(SettingsStore::DefaultLocation(), "/tmp/x/settings.reg");
    ::unsetenv("VELMORA_SETTINGS");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SettingsStore::DefaultLocation(), "/cfg/velmora/settings.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    // Restores just what was set before. A variable that was unset at the start is already unset
    // again here.
    if (old)
        ::setenv("VELMORA_SETTINGS", saved.c_str(), 1);
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}
