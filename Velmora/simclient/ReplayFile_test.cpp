// The replay file's records as they stand in the file, the checked reader both ways, and the
// recorder with the replay section of a saved game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "Velmora/simclient/ReplayFile.h"
#include "platform/FileIO.h"
#include "simshared/motion/MemorySaveStream.h"

namespace replay_file_test {

using namespace replay;

// The header and the records back to back, with nothing between them. The header takes 552 bytes,
// so the first record begins there, at kHeaderSize.
std::vector<uint8_t> FileOf(const std::vector<Record>& records)
{
    std::vector<uint8_t> bytes = WriteHeader({});
    for (const Record& r : records) {
        const std::vector<uint8_t> e = EncodeRecord(r);
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    return bytes;
}

// Copied with memcpy because a field in the file need not be aligned for its type. Nothing checks
// the bounds: the caller must know that four bytes follow at, or eight for F64.
int32_t I32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

double F64(const std::vector<uint8_t>& b, size_t at)
{
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
}

// Most fields get different values, so two swapped in the encoder would show. Time, id, name and
// label also vary with the kind: kind 2 gets time 36002.5, id 42 and "Sierra 2".
Record Sample(int32_t kind)
{
    Record r;
    r.kind = kind;
    r.time = 36000.5 + kind;
    r.id = 40 + kind;
    r.stateTime = 36001.25;
    r.look = {kind == kContactCreated ? 2 : 3, 64, 32, 4, "Sierra " + std::to_string(kind), "Hull of kind " + std::to_string(kind), true, 2};
    r.setUp = true;
    // The player turns a mass below 1 into -mass / 100, so -250 means 2.5 to it and the file has
    // to keep the sign.
    r.mass = -250;
    r.shape = 0.4;
    r.carried = true;
    r.host = 17;
    r.playerName = true;
    // Filled by position, so the order of Fix's fields matters: 12 is the speed, 275 the course,
    // 31.5 the bearing and 4000 the range.
    r.fix = {1200.5, -800.25, -60, 12, 275, true, 31.5, 4000, 3, 2, 35990};
    r.orderTime = 36002;
    r.duration = 30;
    r.channel = 14;
    r.value = 7.5;
    r.x = 10;
    r.y = 20;
    r.z = -30;
    r.heading = 45;
    r.pitch = 2;
    r.roll = -1;
    return r;
}

// Each kind's record: its size in the file, the leading and trailing kind, and every field the
// kind carries back as written, at the offsets the file's readers outside this code look.
TEST(ReplayFile, EveryKindStandsAtItsSizeAndReadsBack)
{
    // A record is its kind, the payload and the kind again, so its size is the payload plus 8:
    // kind 2 is 4 + 48 + 4 = 56. idAt counts from the payload's start, which puts that kind's id
    // at byte 44 of the record. The 0 for kind 9 is not used, as a mission end has no id.
    const struct {
        int32_t kind;
        size_t bytes, idAt; // idAt inside the payload
    } kCases[] = {{0, 424, 408}, {1, 464, 452}, {2, 56, 40}, {3, 64, 48}, {4, 192, 176},
                  {5, 104, 88},  {6, 384, 368}, {7, 24, 12}, {8, 24, 8},  {9, 16, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        const Record w = Sample(c.kind);
        const std::vector<uint8_t> e = EncodeRecord(w);
        // Has to stop the test on failure: the reads below index into e by its size and by idAt,
        // and would leave a record that came out too short.
        ASSERT_EQ(e.size(), c.bytes);
        EXPECT_EQ(I32(e, 0), c.kind);
        EXPECT_EQ(I32(e, e.size() - 4), c.kind);
        EXPECT_EQ(F64(e, 4), w.time);
        if (c.kind != kMissionEnd) {
            EXPECT_EQ(I32(e, 4 + c.idAt), w.id);
        }
        // The record is read behind a real header because the reader refuses offsets inside the
        // header. r is new for each kind, so no value can be left over from the case before.
        const std::vector<uint8_t> file = FileOf({w});
        Record r;
        std::string why;
        ASSERT_EQ(ReadRecord(file.data(), file.size(), kHeaderSize, r, &why), ReadResult::kRecord) << why;
        EXPECT_EQ(r.kind, w.kind);
        EXPECT_EQ(r.time, w.time);
        switch (c.kind) {
        case kEntityCreated:
            EXPECT_EQ(r.stateTime, w.stateTime);
            EXPECT_EQ(r.look.name, w.look.name);
            EXPECT_EQ(r.look.label, w.look.label);
            EXPECT_EQ(r.look.colour, 4);
            EXPECT_TRUE(r.look.hitMark && r.setUp && r.carried && r.playerName);
            EXPECT_EQ(r.mass, -250);
            // 0.4 has no exact binary form, so this holds only if the shape keeps a double's full
            // precision through the file.
            EXPECT_EQ(r.shape, 0.4);
            EXPECT_EQ(r.host, 17);
            EXPECT_EQ(r.look.alliance, 2);
            break;
        case kContactCreated:
        case kContactSolution:
            EXPECT_EQ(r.fix.x, w.fix.x);
            EXPECT_EQ(r.fix.y, w.fix.y);
            EXPECT_EQ(r.fix.course, 275);
            EXPECT_EQ(r.fix.speed, 12);
            EXPECT_TRUE(r.fix.fromSample);
            EXPECT_EQ(r.fix.bearing, 31.5);
            EXPECT_EQ(r.fix.range, 4000);
            EXPECT_EQ(r.fix.slot, 3);
            EXPECT_EQ(r.fix.sensorKind, 2);
            EXPECT_EQ(r.fix.solutionTime, 35990);
            if (c.kind == kContactCreated) {
                EXPECT_EQ(r.look.name, w.look.name);
                EXPECT_EQ(r.look.alliance, 2);
            }
            break;
        case kMotionOrder:
            EXPECT_EQ(r.orderTime, 36002);
            EXPECT_EQ(r.duration, 30);
            EXPECT_EQ(r.channel, 14);
            EXPECT_EQ(r.value, 7.5);
            break;
        case kMotionValue:
            EXPECT_EQ(r.stateTime, w.stateTime);
            EXPECT_EQ(r.value, 7.5);
            break;
        case kEntityState:
            EXPECT_EQ(r.x, 10);
            EXPECT_EQ(r.z, -30);
            EXPECT_EQ(r.heading, 45);
            EXPECT_EQ(r.roll, -1);
            EXPECT_EQ(r.look.label, w.look.label);
            EXPECT_TRUE(r.look.name.empty()); // the state carries no name
            break;
        case kSymbolChange:
            EXPECT_EQ(r.look.name, w.look.name);
            EXPECT_EQ(r.look.column, 64);
            EXPECT_TRUE(r.look.hitMark);
            break;
        case kCarried: EXPECT_TRUE(r.carried); break;
        default: break;
        }
        if (c.kind != kMissionEnd) {
            EXPECT_EQ(r.id, w.id);
        }
    }
}

// Fixed offsets are read from the raw bytes, because a round trip alone would still pass if writer
// and reader moved a field together.
TEST(ReplayFile, HeaderCarriesThePlaceAndGrids)
{
    Header h;
    h.latitude = 59.25;
    h.longitude = -4.5;
    h.month = 11;
    h.gridName = "skerry.grd";
    h.terrainName = std::string(400, 't'); // cut to the field
    const std::vector<uint8_t> b = WriteHeader(h);
    ASSERT_EQ(b.size(), 552u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(F64(b, 8), 59.25);
    EXPECT_EQ(I32(b, 24), 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "skerry.grd");
    Header r;
    ASSERT_TRUE(ReadHeader(b.data(), b.size(), r));
    // A name that is too long is no failure: 400 characters come back as 259, and the header keeps
    // its 552 bytes.
    EXPECT_EQ(r.terrainName.size(), 259u);
    EXPECT_FALSE(ReadHeader(b.data(), 551, r));
    std::vector<uint8_t> other = b;
    other[0] = 2;
    EXPECT_FALSE(ReadHeader(other.data(), other.size(), r));
}

// Whatever the bytes, the reader answers with a reason and never reads past them.
TEST(ReplayFile, BadRecordsAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = FileOf({Sample(kMotionOrder), Sample(kRemoved)});
    const size_t second = kHeaderSize + 56;
    auto at = [](std::vector<uint8_t> b, size_t offset, int32_t v) {
        std::memcpy(&b[offset], &v, 4);
        return b;
    };
    auto f64 = [](std::vector<uint8_t> b, size_t offset, double v) {
        std::memcpy(&b[offset], &v, 8);
        return b;
    };
    // The 4 in the offsets steps over the leading kind, so the channel lies at byte 24 of the
    // payload and the order's value at byte 32. Channels 28 and -1 are refused, while the sample's
    // 14 is read without complaint.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t offset;
        const char* why;
    } kCases[] = {
        {"cut inside the kind", {good.begin(), good.begin() + second + 2}, second, "record cut short"},
        {"cut inside the payload", {good.begin(), good.begin() + second + 10}, second, "record cut short"},
        {"cut before the trailing kind", {good.begin(), good.end() - 1}, second, "record cut short"},
        {"kind 10", at(good, second, 10), second, "kind out of range"},
        {"kind -1", at(good, second, -1), second, "kind out of range"},
        {"kind above all", at(good, second, 0x7fffffff), second, "kind out of range"},
        {"trailing kind differs", at(good, good.size() - 4, 7), second, "trailing kind differs"},
        {"time not a number", f64(good, kHeaderSize + 4, std::nan("")), kHeaderSize, "value not a number"},
        {"order value infinite", f64(good, kHeaderSize + 4 + 32, std::numeric_limits<double>::infinity()), kHeaderSize,
         "value not a number"},
        {"channel 28", at(good, kHeaderSize + 4 + 24, 28), kHeaderSize, "motion channel out of range"},
        {"channel -1", at(good, kHeaderSize + 4 + 24, -1), kHeaderSize, "motion channel out of range"},
        {"offset inside the header", good, 100, "outside the records"},
        {"offset past the end", good, good.size() + 1, "outside the records"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Record r;
        std::string why;
        EXPECT_EQ(ReadRecord(c.bytes.data(), c.bytes.size(), c.offset, r, &why), ReadResult::kError);
        EXPECT_EQ(why, c.why);
    }
    Record r;
    // An offset exactly at the end is the normal stop; one byte further is an error in the table
    // above. The reason pointer may be null.
    EXPECT_EQ(ReadRecord(good.data(), good.size(), good.size(), r, nullptr), ReadResult::kEnd);
}

TEST(ReplayFile, WalksBackRecordByRecordToTheHeader)
{
    // Sizes 104, 16 and 424 put the records at 552, 656 and 672 and the file's end at 1096. The
    // walk back therefore stands at 1096, 672, 656 and 552, where it meets the header and gets
    // kEnd.
    const std::vector<uint8_t> file = FileOf({Sample(kContactSolution), Sample(kMissionEnd), Sample(kEntityCreated)});
    std::vector<int32_t> kinds;
    size_t offset = file.size();
    Record r;
    size_t start = 0;
    std::string why;
    ReadResult got;
    while ((got = ReadRecordBefore(file.data(), file.size(), offset, r, start, &why)) == ReadResult::kRecord) {
        kinds.push_back(r.kind);
        offset = start;
    }
    EXPECT_EQ(got, ReadResult::kEnd) << why;
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 9, 5}));
    // A trailing kind that claims more than lies before it, or a kind past the table.
    std::vector<uint8_t> bad = file;
    const int32_t big = 1;
    std::memcpy(&bad[kHeaderSize + 104 + 12], &big, 4); // the end record's trailing kind says 1 (464 bytes)
    // Going back 464 bytes from 672 would start a record at 208, inside the header.
    EXPECT_EQ(ReadRecordBefore(bad.data(), bad.size(), kHeaderSize + 104 + 16, r, start, &why), ReadResult::kError);
    // The four bytes before this offset are the first record's leading kind, 5, taken here for a
    // trailing one. Its 104 bytes ending at 556 would begin at 452, again inside the header.
    EXPECT_EQ(ReadRecordBefore(file.data(), file.size(), kHeaderSize + 4, r, start, &why), ReadResult::kError);
}

// Empties one folder before each test and names the replay.dat in it, the same file
// StartMissionReplay makes when given the folder. The folder's name is shared, so these tests must
// not run side by side from one working directory.
class ReplayRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::current_path() / "replay_recorder";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = (folder / "replay.dat").string();
    }
    // Called while a recorder still has the file open, so the comparisons also require that a
    // record has reached the file when Append returns.
    std::vector<uint8_t> File() const
    {
        std::vector<uint8_t> b;
        platform::ReadWholeFile(path, b);
        return b;
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(ReplayRecorderTest, PausedRecordingAppendsNothingOfAnyKind)
{
    Recorder rec;
    ASSERT_TRUE(rec.Open(path));
    rec.WriteHeader({});
    SetRecorder(&rec);
    RecordEvent(Sample(kMotionOrder));
    rec.SetPaused(true);
    for (int32_t kind = 0; kind < kKinds; ++kind)
        RecordEvent(Sample(kind));
    rec.SetPaused(false);
    RecordEvent(Sample(kMissionEnd));
    SetRecorder(nullptr);
    RecordEvent(Sample(kMotionOrder)); // no recorder: nothing
    EXPECT_EQ(File(), FileOf({Sample(kMotionOrder), Sample(kMissionEnd)}));
}

// A disk that takes no more ends the recording at the first write it refuses, never writes on
// past a hole.
TEST(ReplayRecorder, AWriteTheDiskRefusesEndsTheRecording)
{
    Recorder rec;
    // On Linux /dev/full opens normally and then refuses writes for want of space, so a full disk
    // can be had without filling one.
    if (!rec.Open("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    rec.WriteHeader({});
    // Checked straight after the header, so the refusal has to be noticed in that call and not at
    // a later flush.
    EXPECT_FALSE(rec.IsOpen());
    rec.Append(Sample(kMotionOrder)); // nothing to write to: no crash, nothing done
    EXPECT_FALSE(rec.IsOpen());
}

// A loaded game's replay is the saved one, whatever the fresh start recorded before the load;
// recording goes on after it.
TEST_F(ReplayRecorderTest, SavedReplayReplacesWhatTheFreshStartRecorded)
{
    MemorySaveStream saved;
    {
        Recorder rec;
        ASSERT_TRUE(rec.Open(path));
        rec.WriteHeader({});
        rec.Append(Sample(kEntityCreated));
        rec.Append(Sample(kMotionOrder));
        ASSERT_TRUE(rec.WriteState(saved));
        rec.Append(Sample(kMotionValue)); // after the save: not in it
    }
    // The section is a 4-byte length followed by the file as it stood at the save: 552 + 424 + 56
    // = 1032 bytes.
    const std::vector<uint8_t> atSave = FileOf({Sample(kEntityCreated), Sample(kMotionOrder)});
    EXPECT_EQ(I32(saved.Bytes(), 0), static_cast<int32_t>(atSave.size()));

    Recorder rec;
    ASSERT_TRUE(rec.Open(path));
    rec.WriteHeader({});
    // Five creations make 552 + 5 * 424 = 2672 bytes against the saved 1032. Writing over them
    // without shortening the file would leave 1640 old bytes at its end.
    for (int i = 0; i < 5; ++i)
        rec.Append(Sample(kEntityCreated)); // the fresh start's records, longer than the saved file
    MemorySaveStream in(saved.Bytes());
    std::string why;
    ASSERT_TRUE(rec.ReadState(in, &why)) << why;
    EXPECT_EQ(File(), atSave);
    rec.Append(Sample(kMissionEnd));
    EXPECT_EQ(File(), FileOf({Sample(kEntityCreated), Sample(kMotionOrder), Sample(kMissionEnd)}));
}

TEST_F(ReplayRecorderTest, BadReplaySectionsLeaveTheFileAsItWas)
{
    Recorder rec;
    ASSERT_TRUE(rec.Open(path));
    rec.WriteHeader({});
    rec.Append(Sample(kRemoved));
    const std::vector<uint8_t> before = File();
    // The stated length need not match the body: 600 with the 552-byte header claims 48 bytes that
    // are not there.
    auto section = [](int32_t length, std::vector<uint8_t> body) {
        std::vector<uint8_t> s(4 + body.size());
        std::memcpy(s.data(), &length, 4);
        std::copy(body.begin(), body.end(), s.begin() + 4);
        return s;
    };
    const std::vector<uint8_t> header = WriteHeader({});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
    } kCases[] = {
        {"no length", {1, 2}, "the replay's length is missing"},
        {"negative length", section(-4, {}), "the replay's length is out of range"},
        {"length past the section", section(600, header), "the replay runs past its section"},
        {"huge length", section(0x7fffffff, header), "the replay's length is out of range"},
        {"no header", section(8, {9, 0, 0, 0, 9, 0, 0, 0}), "the replay has no header"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MemorySaveStream in(c.bytes);
        std::string why;
        // One recorder serves the whole table and the file must be unchanged after each case, so
        // ReadState has to finish its checks before it touches the file.
        EXPECT_FALSE(rec.ReadState(in, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(File(), before);
    }
    // Length 0: a save of a run that recorded nothing empties the file.
    MemorySaveStream empty(section(0, {}));
    // A success although no header is left: a length of 0 is a valid replay, while 8 bytes that
    // are no header are refused.
    EXPECT_TRUE(rec.ReadState(empty));
    EXPECT_TRUE(File().empty());
}

// A mission's file starts anew with its header, ends with the mission's end at its time of day,
// and takes nothing after it; a loaded game's starts empty for its saved replay.
TEST_F(ReplayRecorderTest, MissionReplayRunsFromHeaderToTheMissionsEnd)
{
    Header h;
    h.month = 4;
    h.gridName = "keldran.grd";
    // 36000 is the time of day at mission time 0, and EndMissionReplay takes mission time, so the
    // end record carries 36000 + 125.5 = 36125.5. With false as the last argument the header is
    // written at once.
    ASSERT_TRUE(StartMissionReplay(folder.string(), h, 36000, false));
    RecordEvent(Sample(kMotionOrder));
    EndMissionReplay(125.5);
    RecordEvent(Sample(kRemoved)); // after the end: no recorder
    Record end;
    end.kind = kMissionEnd;
    end.time = 36125.5;
    std::vector<uint8_t> want = WriteHeader(h);
    for (const Record& r : {Sample(kMotionOrder), end}) {
        const std::vector<uint8_t> e = EncodeRecord(r);
        want.insert(want.end(), e.begin(), e.end());
    }
    EXPECT_EQ(File(), want);

    // With true no header is written, since the saved replay brings its own through ReadState.
    ASSERT_TRUE(StartMissionReplay(folder.string(), h, 36000, true));
    EXPECT_TRUE(File().empty()) << "the previous mission's file was not started anew";
    MemorySaveStream saved;
    {
        const int32_t length = static_cast<int32_t>(want.size());
        saved.Write(&length, 4);
        saved.Write(want.data(), static_cast<uint32_t>(want.size()));
    }
    MemorySaveStream in(saved.Bytes());
    ASSERT_NE(GetRecorder(), nullptr);
    ASSERT_TRUE(GetRecorder()->ReadState(in));
    EndMissionReplay(200);
    // The saved bytes already close with a mission end, and this run's 16-byte one goes behind it:
    // 624 becomes 640.
    EXPECT_EQ(File().size(), want.size() + 16);
    // A start that fails must also leave no recorder set.
    EXPECT_FALSE(StartMissionReplay((folder / "missing").string(), h, 0, false));
    EXPECT_EQ(GetRecorder(), nullptr);
}

} // namespace replay_file_test
