/*
 * Checks, row by row, how a crew report turns into a list of sound files and a line of text. The
 * role and message pick the base file, the value may add digit files, and the class decides the
 * prefix, the archive and whether depths are in metres. The same report then gives a text id, a
 * speaker and a value, which FormatReportText puts into the text. SoundManager::PlayCrewVoice uses
 * these three steps in that order.
 */
#include "Velmora/SoundVoices.h"

#include <gtest/gtest.h>

namespace {

const std::string kFolder = "interface\\SSX9";
// The form StationSoundName gives to files inside the station's archive.
const std::string kAgg = "interface\\SSX9\\sfx.agg+";

TEST(SoundVoices, ReportFileListsFollowTheRoleRules)
{
    // Each role numbers its digit files from its own base: helm 31, diving 3, sonar 20 for
    // bearings, fire control 29. So 45 at the helm is 0, 4, 5 and becomes files 31, 35 and 36,
    // while 12 in fire control becomes 30 and 31. Some reports fill three places (helm 28 says 0,
    // 0, 7) and others do not (helm 42 says just 7).
    const struct {
        // In these rows take 0 gives the "_A" files, and 1 and 3 give "_B". One take serves the
        // whole report, so its digits match. Files without a suffix have no takes: executive 13
        // ignores it, 16 does not.
        int32_t role, message, value, second, classType, take;
        std::vector<std::string> files;
    } cases[] = {
        // Helm: the course's digits " 45" on one take, then "degrees".
        {1, 11, 45, 0, 10, 0, {kAgg + "_HELM_11.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_35_A.wav", kAgg + "_HELM_36_A.wav", kAgg + "_HELM_10.wav"}},
        {1, 11, 45, 0, kNoClassType, 3, {kAgg + "_HELM_11.wav", kAgg + "_HELM_31_B.wav", kAgg + "_HELM_35_B.wav", kAgg + "_HELM_36_B.wav", kAgg + "_HELM_10.wav"}},
        {1, 5, -1, 0, 10, 0, {kAgg + "_HELM_5.wav"}},
        {1, 41, 30, 0, 10, 0, {kAgg + "_HELM_26.wav"}},
        {1, 29, 30, 0, 10, 0, {kAgg + "_HELM_18.wav"}},
        {1, 42, 7, 0, 10, 0, {kAgg + "_HELM_42.wav", kAgg + "_HELM_38_A.wav", kAgg + "_HELM_43.wav"}},
        {1, 28, 7, 0, 10, 0, {kAgg + "_HELM_28.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_38_A.wav", kAgg + "_HELM_10.wav"}},
        // Diving: 300 ft is 91 m for a class that speaks metres, two-place numbers with its prefix.
        {3, 0, 300, 0, 225, 0, {kAgg + "R_Dive_00.wav", kAgg + "R_Dive_03_A.wav", kAgg + "R_Dive_12_A.wav", kAgg + "R_Dive_04_A.wav", kAgg + "R_Dive_13.wav"}},
        {3, 0, 300, 0, 2, 1, {"E_Dive_00.wav", "E_Dive_06_B.wav", "E_Dive_03_B.wav", "E_Dive_03_B.wav", "E_Dive_13.wav"}},
        {3, 14, 300, 0, 10, 0, {kAgg + "_Dive_14.wav"}},
        // Engineering: the bell's own file, or the helm's "all stop answered" on its channel.
        {2, 0, 3, 0, 10, 0, {kAgg + "_EOW_3.wav"}},
        {2, 0, 0, 0, 10, 0, {kAgg + "_HELM_9.wav"}},
        {2, 1, 3, 0, 10, 0, {}},
        // Sonar: bearing, "range", range.
        {5, 0, 45, 12, 10, 0, {kAgg + "_SON_0.wav", kAgg + "_SON_20_A.wav", kAgg + "_SON_24_A.wav", kAgg + "_SON_25_A.wav", kAgg + "_SON_1.wav", kAgg + "_SON_21_A.wav", kAgg + "_SON_22_A.wav"}},
        {5, 3, 7, 0, 10, 0, {kAgg + "_SON_3.wav", kAgg + "_SON_13_A.wav"}},
        {5, 30, 7, 0, 10, 0, {kAgg + "_SON_30.wav", kAgg + "_SON_6_A.wav", kAgg + "_SON_6_A.wav", kAgg + "_SON_13_A.wav"}},
        {5, 16, 7, 0, 10, 0, {kAgg + "_SON_16.wav"}},
        {8, 13, 0, 0, 10, 1, {kAgg + "_XO_13.wav"}},
        {8, 16, 0, 0, 10, 1, {kAgg + "_XO_16_B.wav"}},
        // Fire control: tube 2 and weapon 5 by their own files; others with plain digits.
        {9, 27, 2, 0, 10, 0, {kAgg + "_Fire_5.wav"}},
        {9, 25, 5, 0, 10, 0, {kAgg + "_Fire_16.wav"}},
        {9, 28, 12, 0, 10, 1, {kAgg + "_Fire_28.wav", kAgg + "_Fire_30.wav", kAgg + "_Fire_31.wav", kAgg + "_Fire_26.wav"}},
        {9, 27, 9, 0, 10, 0, {kAgg + "_Fire_27.wav", kAgg + "_Fire_38.wav", kAgg + "_Fire_26.wav"}},
        {0, 1, 5, 0, 10, 0, {}},
        {6, 1, 5, 0, 10, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceFilesForReport(c.role, c.message, c.value, c.second, c.classType, kFolder, c.take), c.files)
            << "role " << c.role << " message " << c.message << " value " << c.value << " class " << c.classType;
}

TEST(SoundVoices, ReportTextsFollowTheRoleTables)
{
    // A text id of 0 means nothing is posted. The speaker can differ from the role: engineering's
    // bell 0 is answered by the helm, with the text of helm message 9.
    const struct {
        int32_t role, message, value, classType;
        int32_t textId, speaker, postedValue;
    } cases[] = {
        {1, 0, 5, 10, 1470, 1, 5},     {1, 9, 5, 10, 1479, 1, 5},     {1, 11, 45, 10, 1480, 1, 45},
        {1, 42, 5, 10, 1482, 1, 5},    {1, 10, 5, 10, 0, 1, 5},       {2, 0, 0, 10, 1479, 1, 0},
        {2, 0, 3, 10, 1494, 2, 3},     {3, 0, 300, 225, 1541, 3, 91}, {3, 0, 300, 10, 1541, 3, 300},
        {3, 16, 0, 10, 1546, 3, 0},    {4, 32, 0, 10, 1527, 4, 0},    {5, 31, 0, 10, 1537, 5, 0},
        {5, 40, 0, 10, 1538, 5, 5},    {5, 44, 0, 10, 1539, 5, 1},    {5, 52, 0, 10, 1657, 5, 0},
        {7, 1, 0, 10, 1559, 7, 0},     {8, 16, 0, 10, 1582, 8, 0},    {9, 27, 2, 10, 1548, 9, 2},
        {9, 25, 20, 10, 1549, 9, 20},  {9, 24, 0, 10, 1550, 9, 0},    {6, 0, 0, 10, 0, 6, 0},
    };
    for (const auto& c : cases) {
        const ReportText t = ReportTextFor(c.role, c.message, c.value, 0, c.classType);
        EXPECT_EQ(t.textId, c.textId) << c.role << "/" << c.message;
        EXPECT_EQ(t.speaker, c.speaker) << c.role << "/" << c.message;
        // The posted value need not be the one passed in: 300 ft becomes 91 for class 225 (300 *
        // 0.3048 = 91.44), and sonar messages 40 and 44 supply 5 and 1 themselves.
        EXPECT_EQ(t.value, c.postedValue) << c.role << "/" << c.message;
    }
}

TEST(SoundVoices, FormattedTextsTakeTheValuesAndAreNotPostedForMinusOne)
{
    // -1 means no value, so a text with a number slot is withheld while "All stop." still goes
    // out; -5 is an ordinary number. There are two values to fill in, so a third slot stays as
    // written.
    const struct {
        const char* text;
        int32_t value, second;
        bool posted;
        const char* out;
    } cases[] = {
        {"Steady on course %03d.", 45, 0, true, "Steady on course 045."},
        {"Contact bearing %03d, range %d yards.", 45, 1200, true, "Contact bearing 045, range 1200 yards."},
        {"Depth %d feet.", -5, 0, true, "Depth -5 feet."},
        {"Depth %d feet.", -1, 0, false, ""},
        {"All stop.", -1, 0, true, "All stop."},
        {"%d %d %d", 1, 2, true, "1 2 %d"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(FormatReportText(c.text, c.value, c.second, out), c.posted) << c.text;
        // The text is compared only when it is to be posted; what is left in out after a refusal
        // is not checked.
        if (c.posted) {
            EXPECT_EQ(out, c.out) << c.text;
        }
    }
}

} // namespace
