// Packing a brief package: texts from memory, pictures and audio from the work folder, nothing
// written into the work folder, a slide without audio no gap.
#include "Velmora/frontend/BriefPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Velmora/frontend/BriefPackage.h"
#include "Velmora/media/AggIo.h"
#include "Velmora/media/IndexArchive.h"

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// whole before packing reads it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns a set because a directory iterator gives no fixed order.
std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(BriefPack, TextsComeFromTheSlidesAndFilesFromTheWorkFolder)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "velmora_briefpack";
    // Files left by an aborted run would otherwise appear in the listings below. Only the work
    // folder is created here, so packing has to make the output folder itself.
    std::filesystem::remove_all(root);
    const std::filesystem::path work = root / "work", out = root / "scenario";
    std::filesystem::create_directories(work);
    WriteFile(work / "a.bmp", "BMa");
    WriteFile(work / "b.bmp", "BMbb");
    WriteFile(work / "a0.wav", "RIFFa");
    // This is the very name TextMemberName gives slide 0 ("a" + "0" + ".txt"). Were the text taken
    // from the work folder, these words would turn up in the member read back below.
    WriteFile(work / "a0.txt", "The author's own file, not the slide's text.");
    const std::set<std::string> before = FilesIn(work);

    // Slide 0: a text and audio; slide 1: no text, no audio ("-"); slide 2: a text, its picture
    // and audio missing; slide 3: a picture without a dot, whose text has no member.
    BriefPackage brief;
    // The contents list carries no texts, so they are set on the slides after parsing.
    ASSERT_TRUE(brief.ParseContents("4 Trial 1 Brief\na.bmp a0.wav -1 -1 -1 0 0 0 0 0\nb.bmp - 2 3 0 1 0 0 0 0\n"
                                    "c.bmp gone.wav 3 130 3 3 0 0 0 0\nplain - -1 -1 -1 0 0 0 0 0\n"));
    brief.slides[0].text = "Sail at once.";
    brief.slides[2].text = "Brenn is lost.";
    brief.slides[3].text = "Nowhere to go.";
    std::vector<std::string> said;
    std::string why;
    ASSERT_TRUE(PackBriefPackage(brief, "TrialBrief", work.string(), out.string(), [&said](const std::string& line) { said.push_back(line); }, &why))
        << why;

    EXPECT_EQ(FilesIn(work), before) << "nothing is written into the work folder";
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"TrialBrief.agg", "TrialBrief.grp", "TrialBrief.ndx"}));
    for (const char* line : {"briefpack: c.bmp is missing", "briefpack: gone.wav is missing"})
        EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line;
    // A complaint about the audio name "-" would read "briefpack: - is missing", which contains "
    // - ".
    for (const std::string& line : said)
        EXPECT_EQ(line.find(" - "), std::string::npos) << "a slide without audio is not a missing file: " << line;

    SetArchiveDirectory(out.string().c_str());
    ASSERT_TRUE(SelectArchive("TrialBrief"));
    const std::vector<std::string> listed = ListArchiveMembers();
    // The missing c.bmp is left out while its slide's text stays as c2.txt. Slide 1 has no text
    // and so no b1.txt, and "plain" has neither a file in the work folder nor a text member name.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"briefcontents.txt", "a.bmp", "b.bmp", "a0.txt", "c2.txt"}));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadArchiveMember("a0.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Sail at once.");
    ASSERT_TRUE(ReadArchiveMember("briefcontents.txt", bytes));
    // The contents list is packed unchanged: it still names the pictures and audio that were left
    // out.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), brief.Contents());
    // The archive functions above take no handle and work on one shared selection, so it is given
    // up before the folder is deleted.
    FreeArchives();

    const uint32_t agg = OpenAggArchive((out / "TrialBrief.agg").string().c_str(), 0);
    ASSERT_NE(agg, 0u);
    std::set<std::string> audio;
    for (const AggFileEntry& e : ListAggArchive(agg, "", false))
        audio.insert(e.name);
    CloseAggArchive(agg);
    // Neither the missing gone.wav nor the "-" of slide 1 leaves an entry behind.
    EXPECT_EQ(audio, (std::set<std::string>{"a0.wav"}));
    std::filesystem::remove_all(root);
}

TEST(BriefPack, ANameThatIsNotBareWritesNothing)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "velmora_briefpack_name";
    std::filesystem::remove_all(root);
    // The folder must exist beforehand, because is_empty throws on a path that is not there.
    std::filesystem::create_directories(root / "out");
    BriefPackage brief;
    std::string why;
    // An empty name, one that climbs out of the folder and one that points into a subfolder.
    for (const char* name : {"", "../Escape", "a/b"}) {
        EXPECT_FALSE(PackBriefPackage(brief, name, root.string(), (root / "out").string(), [](const std::string&) {}, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(root / "out"));
    std::filesystem::remove_all(root);
}

} // namespace
