// stationprobe's loadout document: a write-back the safe writer refuses ends the run with status 1
// and the file named, and whatever stood there stays as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/ToolTesting.h"

TEST(StationprobeDocument, AWriteBackThatCannotBeMadeFailsAndKeepsTheTarget)
{
    const std::string sample = ReadFileBytes(SAMPLE_LOADOUT);
    ASSERT_GT(sample.size(), 600u);
    // The old file differs from what OK writes, so a replaced file shows.
    const std::string old = sample.substr(0, sample.size() - 1) + std::string(1, static_cast<char>(sample.back() ^ 0x5A));
    for (const WriteTarget& t : MakeWriteTargets("probe", ".lod", old, 512)) {
        const ProgramResult r = RunProgram({STATIONPROBE_TOOL, ORDWAIN_PLUGIN, "--document", t.path, "--send", "1,15002,0"},
                                           ProgramLimits{t.fileBytes, {}, 60});
        EXPECT_EQ(r.status, 1) << t.kind << "\n" << r.out;
        EXPECT_NE(r.out.find("stationprobe: document: cannot "), std::string::npos) << t.kind << "\n" << r.out;
        EXPECT_NE(r.out.find(t.path), std::string::npos) << t.kind << ": the file is named\n" << r.out;
        EXPECT_TRUE(TargetUnchanged(t, old)) << t.kind;
    }
    // The same keep into a plain file works, so the table above tests the targets.
    std::ofstream("probe_plain.lod", std::ios::binary) << old;
    const ProgramResult ok = RunProgram({STATIONPROBE_TOOL, ORDWAIN_PLUGIN, "--document", "probe_plain.lod", "--send", "1,15002,0"});
    EXPECT_EQ(ok.status, 0) << ok.out;
}
