// The sample submarine's phrase table against the crew's report rules and texts: a report never
// asks for a file the table lacks, its first phrase says nothing its line does not, and the table
// holds no phrase that no report speaks.
#include "Velmora/soundmanager/SoundVoices.h"
#include "Velmora/shell/TextCatalog.h"
#include "platform/FileIO.h"
#include "tools/soundgen/SoundGen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

namespace {

// The reports the game can give: each role's messages and the values they come with.
struct ReportRange {
    int32_t role;
    std::vector<int32_t> messages;
    int32_t low, high; // values, both ends included
};

const ReportRange kReports[] = {
    // Engine orders with no value; courses and rudder angles with one.
    {kRoleHelm, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 18, 19, 20, 26, 27, 28, 29, 30, 41, 42}, -1, 359},
    // Ordered speeds up to the sample submarine's top speed; 0 is the helm's "all stop".
    {kRoleEngineering, {0}, 0, 30},
    {kRoleDiving, {0, 1, 2, 14, 15, 16, 17}, -1, 999},
    // 33 and 34 are the air charge order, which posts no line but is spoken.
    {kRoleChief, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                  18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}, -1, -1},
    {kRoleSonar, {0, 2, 3, 4, 5, 16, 17, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52}, -1, 359},
    {kRoleRadio, {0, 1}, -1, -1},
    {kRoleExecutive, {1, 3, 13, 14, 15, 16}, -1, -1},
    {kRoleFireControl, {3, 24}, -1, 20},
    // Tubes and weapons are numbered from 1.
    {kRoleFireControl, {25, 27, 28}, 1, 20},
};

// The sample submarine's class has no crew prefix: every file is a member of its station archive.
constexpr int32_t kSampleClassType = 0;
const std::string kArchive = "interface\\SSX9\\sfx.agg+";

std::string ReadSource(const char* path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(std::string(VELMORA_SOURCE_DIR) + "/" + path, bytes, size_t(1) << 22)) << path;
    return std::string(bytes.begin(), bytes.end());
}

// Lower-case words, punctuation dropped.
std::set<std::string> Words(const std::string& text)
{
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

TEST(SamplePhrases, EveryFileAReportQueuesIsSpokenAndEveryPhraseIsQueued)
{
    std::vector<Phrase> phrases;
    std::string why;
    ASSERT_TRUE(ParsePhraseTable(ReadSource("content/sounds/phrases.txt"), phrases, &why)) << why;
    std::vector<uint8_t> catalogBytes;
    ASSERT_TRUE(CompileTextCatalog(ReadSource("content/text/english.txt"), catalogBytes, &why)) << why;
    TextCatalog english;
    ASSERT_TRUE(english.Parse(catalogBytes.data(), catalogBytes.size(), &why)) << why;
    std::map<std::string, std::string> spoken; // file -> phrase
    for (const Phrase& p : phrases)
        for (const std::string& name : PhraseFileNames(p))
            EXPECT_TRUE(spoken.emplace(name, p.text).second) << name << " twice, line " << p.line;

    std::set<std::string> queued;
    for (const ReportRange& r : kReports)
        for (int32_t m : r.messages)
            for (int32_t v = r.low; v <= r.high; ++v)
                for (int32_t take = 0; take < 2; ++take) {
                    const std::vector<std::string> files = VoiceFilesForReport(r.role, m, v, v, kSampleClassType, "interface\\SSX9", take);
                    for (const std::string& file : files) {
                        ASSERT_EQ(file.rfind(kArchive, 0), 0u) << file;
                        const std::string name = file.substr(kArchive.size());
                        if (queued.insert(name).second) {
                            EXPECT_TRUE(spoken.count(name)) << "role " << r.role << " message " << m << " value " << v << " queues " << name;
                        }
                    }
                    // Thirty degrees of rudder is spoken as full rudder, not as its number.
                    if (files.empty() || (r.role == kRoleHelm && v == 30 && (m == 41 || m == 42)))
                        continue;
                    const ReportText t = ReportTextFor(r.role, m, v, v, kSampleClassType);
                    const std::string* text = english.Find(t.textId);
                    std::string line;
                    if (!text || !FormatReportText(*text, t.value, t.second, line) || line.empty())
                        continue;
                    const auto phrase = spoken.find(files[0].substr(kArchive.size()));
                    if (phrase == spoken.end())
                        continue;
                    const std::set<std::string> posted = Words(line);
                    for (const std::string& word : Words(phrase->second))
                        EXPECT_TRUE(posted.count(word)) << phrase->first << " says \"" << word << "\" for \"" << line << "\"";
                }
    for (const auto& [name, phrase] : spoken)
        EXPECT_TRUE(queued.count(name)) << name << " is never spoken";
}

} // namespace
