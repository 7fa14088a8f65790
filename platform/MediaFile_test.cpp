// The media-file layer: buffered reads and writes across buffer ends, seeks, direct buffer
// access, nested RIFF chunks, procedures for compound names, and name routing.
#include "platform/MediaFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/Paths.h"

using namespace platform;

namespace {

// Runs the layer against real files in a folder per test, and against NotingProc, an in-memory
// procedure that logs the messages it gets. Small buffers of 8 to 32 bytes make short data cross
// buffer ends, and Contents reads the files back without the layer for comparison. The
// compound-name test shares g_procLog and g_memory with NotingProc, so it sets both before the
// procedure is used and takes it out of the process-wide table at the end.
std::string Folder()
{
    const std::string dir = std::string("media_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeFolders(dir);
    return dir;
}

// The step of 7 is coprime to 256, so no value repeats within 256 bytes and data put at a wrong
// offset shows up.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

std::vector<uint8_t> Contents(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(MediaFile, BufferedWritesAndReadsCrossBufferEndsAndSeek)
{
    const std::string path = Folder() + "/data.bin";
    const std::vector<uint8_t> data = Pattern(100);
    MediaFile* w = MediaOpen(path.c_str(), nullptr, kMediaWrite | kMediaCreate | kMediaAllocBuffer, 16);
    ASSERT_NE(w, nullptr);
    // Fifteen writes: fourteen of 7 bytes and a last one of 2. The third is the first to cross the
    // 16-byte buffer's end, with 2 bytes before it and 5 after.
    for (size_t at = 0; at < data.size(); at += 7)
        ASSERT_EQ(MediaWrite(w, data.data() + at, static_cast<int64_t>(std::min<size_t>(7, data.size() - at))),
                  static_cast<int64_t>(std::min<size_t>(7, data.size() - at)));
    EXPECT_EQ(MediaClose(w), 0u);
    EXPECT_EQ(Contents(path), data);

    MediaFile* r = MediaOpen(path.c_str(), nullptr, kMediaRead | kMediaAllocBuffer, 16);
    ASSERT_NE(r, nullptr);
    // The spare 20 bytes leave room for the last two calls, which still ask for 11 bytes at
    // offsets 99 and 100 and get 1 and 0.
    std::vector<uint8_t> back(data.size() + 20);
    int64_t got = 0;
    for (int64_t n; (n = MediaRead(r, back.data() + got, 11)) > 0;)
        got += n;
    EXPECT_EQ(got, 100);
    back.resize(100);
    EXPECT_EQ(back, data);
    struct Seek {
        int64_t offset;
        int32_t origin;
        int64_t position;
    };
    // The rows build on each other: 5 from SEEK_CUR gives 55 only after the seek to 50. The last
    // would reach 55 - 60 = -5, so it is refused and the read below still starts at 55.
    const Seek seeks[] = {{0, SEEK_END, 100}, {-10, SEEK_END, 90}, {50, SEEK_SET, 50}, {5, SEEK_CUR, 55}, {-60, SEEK_CUR, -1}};
    for (const Seek& s : seeks)
        EXPECT_EQ(MediaSeek(r, s.offset, s.origin), s.position) << s.offset << " " << s.origin;
    uint8_t ten[10];
    ASSERT_EQ(MediaRead(r, ten, 10), 10);
    EXPECT_EQ(std::vector<uint8_t>(ten, ten + 10), std::vector<uint8_t>(data.begin() + 55, data.begin() + 65));
    EXPECT_EQ(MediaSeek(r, 200, SEEK_SET), 200);
    EXPECT_EQ(MediaRead(r, ten, 10), 0); // past the end
    EXPECT_EQ(MediaWrite(r, ten, 1), -1); // opened for reading
    EXPECT_EQ(MediaClose(r), 0u);
}

TEST(MediaFile, ReadWriteOverwritesInPlace)
{
    const std::string path = Folder() + "/data.bin";
    const std::vector<uint8_t> data = Pattern(64);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 64);
    MediaFile* f = MediaOpen(path.c_str(), nullptr, kMediaReadWrite | kMediaAllocBuffer, 16);
    ASSERT_NE(f, nullptr);
    uint8_t skip[20];
    // Leaves the buffer at offset 16, holding 16 bytes, with next 4 bytes in at offset 20. The
    // mark goes into that buffer, and the flush writes all of 16 to 31, so the comparison also
    // shows that the unchanged bytes around it go back as they were.
    ASSERT_EQ(MediaRead(f, skip, 20), 20);
    const uint8_t mark[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_EQ(MediaWrite(f, mark, 3), 3);
    EXPECT_EQ(MediaFlush(f), 0u);
    std::vector<uint8_t> expected = data;
    std::copy(mark, mark + 3, expected.begin() + 20);
    EXPECT_EQ(Contents(path), expected);
    EXPECT_EQ(MediaSeek(f, 0, SEEK_END), 64);
    EXPECT_EQ(MediaClose(f), 0u);
}

TEST(MediaFile, DirectBufferAccessReadsAndWritesThroughAdvance)
{
    const std::string path = Folder() + "/direct.bin";
    const std::vector<uint8_t> data = Pattern(50);
    MediaFile* w = MediaOpen(path.c_str(), nullptr, kMediaWrite | kMediaCreate | kMediaAllocBuffer, 8);
    ASSERT_NE(w, nullptr);
    MediaInfo info;
    ASSERT_EQ(MediaGetInfo(w, &info), 0u);
    for (uint8_t byte : data) {
        // Runs before bytes 8, 16, 24, 32, 40 and 48, so 2 bytes are still in the buffer after the
        // loop. Without the MediaSetInfo below, MediaClose would not know of them.
        if (info.next >= info.endWrite) {
            ASSERT_EQ(MediaAdvance(w, &info, true), 0u);
        }
        *info.next++ = byte;
        info.flags |= kMediaDirty;
    }
    ASSERT_EQ(MediaSetInfo(w, &info), 0u);
    EXPECT_EQ(MediaClose(w), 0u);
    EXPECT_EQ(Contents(path), data);

    MediaFile* r = MediaOpen(path.c_str(), nullptr, kMediaRead | kMediaAllocBuffer, 8);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(MediaGetInfo(r, &info), 0u);
    std::vector<uint8_t> back;
    for (;;) {
        // True at once, since opening reads nothing. Eight advances follow, at offsets 0 to 48 in
        // steps of 8 and then at 50, where no bytes come.
        if (info.next >= info.endRead) {
            ASSERT_EQ(MediaAdvance(r, &info, false), 0u);
            if (info.next >= info.endRead)
                break; // no new bytes: the end
        }
        back.push_back(*info.next++);
    }
    EXPECT_EQ(back, data);
    MediaClose(r);
    MediaFile* unbuffered = MediaOpen(path.c_str(), nullptr, kMediaRead);
    EXPECT_EQ(MediaAdvance(unbuffered, &info, false), kMediaErrUnbuffered);
    MediaClose(unbuffered);
}

TEST(MediaFile, NestedRiffChunksWrittenAndReadBack)
{
    const std::string path = Folder() + "/chunks.wav";
    MediaFile* w = MediaOpen(path.c_str(), nullptr, kMediaReadWrite | kMediaCreate | kMediaAllocBuffer, 32);
    ASSERT_NE(w, nullptr);
    MediaChunk riff;
    riff.formType = MakeFourCC('W', 'A', 'V', 'E');
    ASSERT_EQ(MediaCreateChunk(w, &riff, kMediaCreateRiff), 0u);
    MediaChunk fmt;
    fmt.id = MakeFourCC('f', 'm', 't', ' ');
    ASSERT_EQ(MediaCreateChunk(w, &fmt, 0), 0u);
    const std::vector<uint8_t> format = Pattern(16);
    MediaWrite(w, format.data(), 16);
    ASSERT_EQ(MediaAscend(w, &fmt, 0), 0u);
    MediaChunk list;
    list.formType = MakeFourCC('I', 'N', 'F', 'O');
    ASSERT_EQ(MediaCreateChunk(w, &list, kMediaCreateList), 0u);
    MediaChunk name;
    name.id = MakeFourCC('I', 'S', 'F', 'T');
    MediaCreateChunk(w, &name, 0);
    MediaWrite(w, "tools", 5); // odd: a pad byte follows
    MediaAscend(w, &name, 0);
    // Inner chunks are ascended before outer ones because a size is measured up to the current
    // position. The list's data starts at 44 and the name ends at 62 with its pad byte, giving
    // size 18.
    MediaAscend(w, &list, 0);
    MediaChunk data;
    data.id = MakeFourCC('d', 'a', 't', 'a');
    MediaCreateChunk(w, &data, 0);
    MediaWrite(w, "abc", 3);
    MediaAscend(w, &data, 0);
    ASSERT_EQ(MediaAscend(w, &riff, 0), 0u);
    EXPECT_EQ(MediaClose(w), 0u);
    const std::vector<uint8_t> bytes = Contents(path);
    // The terms are the RIFF header with form type, "fmt " with its header, the list header with
    // form type, the name's header, its 5 bytes and pad, the data header, and 3 bytes and pad: 74
    // in all, so riff.size is 66.
    ASSERT_EQ(bytes.size(), 12u + 24 + 12 + 8 + 6 + 8 + 4);
    EXPECT_EQ(riff.size, bytes.size() - 8);
    EXPECT_EQ(name.size, 5u);

    MediaFile* r = MediaOpen(path.c_str(), nullptr, kMediaRead | kMediaAllocBuffer);
    MediaChunk wave;
    wave.formType = MakeFourCC('W', 'A', 'V', 'E');
    ASSERT_EQ(MediaDescend(r, &wave, nullptr, kMediaFindRiff), 0u);
    MediaChunk found;
    found.id = MakeFourCC('d', 'a', 't', 'a');
    ASSERT_EQ(MediaDescend(r, &found, &wave, kMediaFindChunk), 0u); // past "fmt " and the list
    EXPECT_EQ(found.size, 3u);
    char abc[3];
    ASSERT_EQ(MediaRead(r, abc, 3), 3);
    EXPECT_EQ(std::string(abc, 3), "abc");
    // Offset 12 is the first inner chunk, behind the RIFF header and form type. The search passes
    // the three inner chunks and stops at 74, the parent's end.
    MediaSeek(r, 12, SEEK_SET);
    MediaChunk missing;
    missing.id = MakeFourCC('f', 'a', 'c', 't');
    EXPECT_EQ(MediaDescend(r, &missing, &wave, kMediaFindChunk), kMediaErrChunkNotFound);
    MediaClose(r);
}

namespace {

// A procedure over one memory file that notes what it gets, with the position it keeps.
std::vector<std::string>* g_procLog = nullptr;
// The bytes live outside the handle, so they outlast its close and can be compared afterwards.
std::string g_memory;

intptr_t NotingProc(MediaInfo* info, uint32_t message, intptr_t p1, intptr_t p2)
{
    // The position noted is the one before a read, write or seek moves it, because those cases
    // call note before they change diskOffset.
    auto note = [&](const std::string& what) { g_procLog->push_back(what + " @" + std::to_string(info->diskOffset)); };
    switch (message) {
    case kMediaMsgOpen: note(std::string("open ") + reinterpret_cast<const char*>(p1)); return 0;
    case kMediaMsgClose: note("close"); return 0;
    case kMediaMsgRead: {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(p2, static_cast<int64_t>(g_memory.size()) - info->diskOffset));
        std::memcpy(reinterpret_cast<void*>(p1), g_memory.data() + info->diskOffset, static_cast<size_t>(n));
        note("read " + std::to_string(p2));
        info->diskOffset += n;
        return static_cast<intptr_t>(n);
    }
    case kMediaMsgWrite: {
        note("write " + std::to_string(p2));
        if (g_memory.size() < static_cast<size_t>(info->diskOffset + p2))
            g_memory.resize(static_cast<size_t>(info->diskOffset + p2));
        std::memcpy(g_memory.data() + info->diskOffset, reinterpret_cast<const void*>(p1), static_cast<size_t>(p2));
        info->diskOffset += p2;
        return p2;
    }
    case kMediaMsgSeek:
        note("seek " + std::to_string(p1) + " " + std::to_string(p2));
        info->diskOffset = p2 == SEEK_END ? static_cast<int64_t>(g_memory.size()) + p1 : p2 == SEEK_CUR ? info->diskOffset + p1 : p1;
        return static_cast<intptr_t>(info->diskOffset);
    case kMediaMsgRename:
        note(std::string("rename ") + reinterpret_cast<const char*>(p1) + " " + reinterpret_cast<const char*>(p2));
        return 0;
    default: return -1;
    }
}

} // namespace

TEST(MediaFile, CompoundNamesGoToTheInstalledProcedure)
{
    std::vector<std::string> log;
    g_procLog = &log;
    g_memory = "0123456789";
    const uint32_t agg = MakeFourCC('A', 'G', 'G', ' ');
    MediaInfo info;
    // No procedure is installed for the code yet, so the open fails before a message is sent and
    // the log stays empty.
    EXPECT_EQ(MediaOpen("sfx.agg+voice.wav", &info, kMediaRead), nullptr);
    EXPECT_EQ(info.error, kMediaErrCannotOpen);
    ASSERT_TRUE(MediaInstallIoProc(agg, NotingProc, true));
    EXPECT_FALSE(MediaInstallIoProc(agg, NotingProc, true));
    MediaFile* f = MediaOpen("Sfx.AGG+voice.wav", &info, kMediaReadWrite);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.procCode, agg);
    char four[4];
    EXPECT_EQ(MediaRead(f, four, 4), 4);
    EXPECT_EQ(MediaSeek(f, 2, SEEK_CUR), 6);
    EXPECT_EQ(MediaWrite(f, "xy", 2), 2);
    EXPECT_EQ(MediaClose(f), 0u);
    EXPECT_EQ(MediaRename("Sfx.agg+voice.wav", "Sfx.agg+other.wav"), 0u);
    // The handle has no buffer, so each call is one message and no extra seeks appear. The rename
    // shows @0 because MediaRename passes a fresh block.
    EXPECT_EQ(log, (std::vector<std::string>{"open Sfx.AGG+voice.wav @0", "read 4 @0", "seek 2 1 @4", "write 2 @6", "close @8",
                                              "rename Sfx.agg+voice.wav Sfx.agg+other.wav @0"}));
    EXPECT_EQ(g_memory, "012345xy89");
    EXPECT_TRUE(MediaInstallIoProc(agg, nullptr, false));
    EXPECT_FALSE(MediaInstallIoProc(agg, nullptr, false));
    g_procLog = nullptr;
}

TEST(MediaFile, NamesRouteByTheAggregatePathAndFailuresAnswerCodes)
{
    struct Case {
        const char* name;
        bool compound;
        size_t split;
    };
    // split is the index of the '+' that starts the member part. In "x.aggregate+m" the four
    // characters before it are "gate", so the name is plain.
    const Case cases[] = {
        {"sfx.agg+_HELM_11.wav", true, 7},
        {"snd+1/Sfx.AGG+a+b.wav", true, 13},
        {"plain+name.wav", false, 0},
        {"sfx.agg", false, 0},
        {"x.aggregate+m", false, 0},
    };
    for (const Case& c : cases) {
        size_t split = 0;
        EXPECT_EQ(MediaProcCodeOf(c.name, &split) != 0, c.compound) << c.name;
        if (c.compound) {
            EXPECT_EQ(split, c.split) << c.name;
        }
    }
    MediaInfo info;
    EXPECT_EQ(MediaOpen((Folder() + "/none.wav").c_str(), &info, kMediaRead), nullptr);
    EXPECT_EQ(info.error, kMediaErrFileNotFound);
    // A folder can be opened for reading, so it is refused for its kind and gives a different code
    // from the missing file.
    EXPECT_EQ(MediaOpen(Folder().c_str(), &info, kMediaRead), nullptr); // a folder
    EXPECT_EQ(info.error, kMediaErrCannotOpen);
    EXPECT_EQ(MediaClose(nullptr), kMediaErrUnknownHandle);
    // Only the archive path has its backslash turned; the one in the member name stays.
    EXPECT_EQ(MediaParseName("/a/b\\c.agg+m\\x.wav"), "/a/b/c.agg+m\\x.wav");
    EXPECT_EQ(MediaParseName("rel.wav")[0], '/');
}

TEST(MediaFile, PipesDevicesAndFoldersAreRefusedWithoutWaiting)
{
    // A pipe left by an earlier run is removed first, because mkfifo fails when the name exists.
    const std::string pipe = Folder() + "/pipe.wav";
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(20); // opening a pipe with no writer would wait for ever
    for (const std::string& name : {pipe, std::string("/dev/zero"), std::string("/dev/null"), Folder()})
        for (uint32_t flags : std::initializer_list<uint32_t>{kMediaRead, kMediaReadWrite, kMediaWrite | kMediaCreate}) {
            MediaInfo info;
            EXPECT_EQ(MediaOpen(name.c_str(), &info, flags), nullptr) << name << " " << flags;
            EXPECT_EQ(info.error, kMediaErrCannotOpen) << name << " " << flags;
        }
    ::alarm(0);
}

TEST(MediaFile, ReadOnlyFilesAreNeverOpenedForWriting)
{
    const std::string path = Folder() + "/locked.wav";
    std::ofstream(path, std::ios::binary) << "keep";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    for (uint32_t flags : std::initializer_list<uint32_t>{kMediaWrite, kMediaReadWrite, kMediaWrite | kMediaCreate, kMediaReadWrite | kMediaCreate}) {
        MediaInfo info;
        EXPECT_EQ(MediaOpen(path.c_str(), &info, flags), nullptr) << flags;
        EXPECT_EQ(info.error, kMediaErrCannotOpen) << flags;
    }
    // The flag sets with kMediaCreate would have emptied the file, so the unchanged bytes show
    // that the refusal came before it was opened.
    EXPECT_EQ(Contents(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    MediaFile* f = MediaOpen(path.c_str(), nullptr, kMediaRead);
    EXPECT_NE(f, nullptr);
    MediaClose(f);
}
