/*
 * Works out which wave files speak a crew report and which text is posted for it.
 * VoiceFilesForReport fills a VoiceList phrase by phrase, while ReportTextFor looks up the text id
 * in kTexts and adjusts the values that FormatReportText then writes into the text. Both paths use
 * FireControlMessage and DepthForCrew, so that the spoken and the posted report agree on message
 * and depth. No state is kept between calls.
 */
#include "Velmora/soundmanager/SoundVoices.h"

#include <cmath>
#include <cstdio>

namespace {

struct TextRange {
    int32_t role;
    int32_t first, last; // message numbers
    int32_t textId;      // of the first; a range maps one to one unless `same`
    // Chief message 32 gives 1495 + 32 = 1527, while sonar messages 36 to 43 all give 1538.
    bool same;
};

// Message numbers to text ids, per role.
constexpr TextRange kTexts[] = {
    {1, 0, 9, 1470, false}, {1, 11, 11, 1480, false}, {1, 12, 12, 1481, false}, {1, 18, 18, 1485, false},
    {1, 19, 19, 1490, false}, {1, 20, 20, 1491, false}, {1, 26, 26, 1484, false}, {1, 27, 27, 1486, false},
    {1, 28, 28, 1487, false}, {1, 29, 29, 1488, false}, {1, 30, 30, 1489, false}, {1, 41, 41, 1483, false},
    {1, 42, 42, 1482, false},
    {2, 0, 0, 1494, false},
    {3, 0, 0, 1541, false}, {3, 1, 1, 1542, false}, {3, 2, 2, 1543, false}, {3, 14, 17, 1544, false},
    {4, 0, 32, 1495, false},
    {5, 0, 0, 1528, false}, {5, 2, 2, 1529, false}, {5, 3, 3, 1530, false}, {5, 4, 4, 1531, false},
    {5, 5, 5, 1532, false}, {5, 16, 16, 1533, false}, {5, 17, 17, 1534, false}, {5, 30, 30, 1535, false},
    {5, 31, 31, 1537, false}, {5, 32, 32, 1586, false}, {5, 33, 33, 1536, false}, {5, 34, 34, 1537, false},
    {5, 36, 43, 1538, true}, {5, 44, 51, 1539, true}, {5, 52, 52, 1657, false},
    {7, 0, 0, 1558, false}, {7, 1, 1, 1559, false},
    {8, 1, 1, 1585, false}, {8, 3, 3, 1584, false}, {8, 13, 13, 1583, false}, {8, 14, 14, 1580, false},
    {8, 15, 15, 1581, false}, {8, 16, 16, 1582, false},
    {9, 3, 3, 1560, false}, {9, 4, 11, 1548, true}, {9, 12, 23, 1549, true}, {9, 24, 24, 1550, false},
    {9, 25, 25, 1549, false}, {9, 27, 27, 1548, false}, {9, 28, 28, 1656, false},
};

int32_t TextIdFor(int32_t role, int32_t message)
{
    // Both ends of a range belong to it, and a message outside the role's ranges has no text, id
    // 0.
    for (const TextRange& r : kTexts)
        if (r.role == role && message >= r.first && message <= r.last)
            return r.same ? r.textId : r.textId + (message - r.first);
    return 0;
}

// Fire control's messages 27 and 25 name their tube or weapon by the value.
int32_t FireControlMessage(int32_t message, int32_t value)
{
    // Value 2 turns message 27 into 5, and value 5 turns message 25 into 16. Values 1 to 8 land on
    // 4 to 11 and values 1 to 12 on 12 to 23, the two ranges that share one text each in kTexts.
    // Larger values keep the message.
    if (message == 27 && value <= 8)
        return value + 3;
    if (message == 25 && value <= 12)
        return value + 11;
    return message;
}

// Collects file names in speaking order. The tag and take are borrowed pointers, which must
// outlive the list.
struct VoiceList {
    std::string folder;
    CrewVoice crew;
    const char* tag;
    const char* take;
    std::vector<std::string> files;

    void Add(int32_t number, const char* suffix = ".wav") { files.push_back(MakeVoiceFileName(folder, crew, tag, number, suffix)); }
    void AddTagged(const char* otherTag, int32_t number) { files.push_back(MakeVoiceFileName(folder, crew, otherTag, number, ".wav")); }
    // One file per printed character: a digit's value, 0 for a blank or a minus sign.
    void Digits(int32_t value, bool threePlaces, int32_t base, const char* suffix)
    {
        char text[16];
        // Three places is a minimum width: 45 prints as " 45" and gives base, base + 4 and base +
        // 5, while 1200 still gives four files.
        std::snprintf(text, sizeof text, threePlaces ? "%3d" : "%d", value);
        for (const char* c = text; *c; ++c)
            Add(base + (*c >= '0' && *c <= '9' ? *c - '0' : 0), suffix);
    }
};

} // namespace

const char* VoiceRoleTag(int32_t role)
{
    static const char* const kTags[kVoiceRoles] = {"", "_HELM_", "_EOW_", "_Dive_", "_COW_", "_SON_", "", "_RAD_", "_XO_", "_Fire_"};
    // The range check keeps an unknown role from reading outside the table.
    return role >= 0 && role < kVoiceRoles ? kTags[role] : "";
}

CrewVoice CrewVoiceForClass(int32_t classType)
{
    if (classType == 2 || classType == 4)
        return {"E", false};
    if (classType == 225 || classType == 226)
        return {"R", true};
    return {"", true};
}

std::string StationSoundName(const std::string& stationFolder, const std::string& file) { return stationFolder + "\\sfx.agg+" + file; }

std::string MakeVoiceFileName(const std::string& stationFolder, const CrewVoice& crew, const char* tag, int32_t number, const char* suffix)
{
    std::string name = crew.archive ? StationSoundName(stationFolder, "") : std::string();
    char digits[16];
    std::snprintf(digits, sizeof digits, crew.prefix.empty() ? "%d" : "%02d", number);
    return name + crew.prefix + tag + digits + suffix;
}

const char* TakeSuffix(int32_t random) { return (random & 1) ? "_B.wav" : "_A.wav"; }

int32_t DepthForCrew(int32_t feet, int32_t classType)
{
    if (classType != 225 && classType != 226)
        return feet;
    // Worked out in floating point and rounded to the nearest metre: 300 feet give 91.44, so 91.
    return static_cast<int32_t>(std::lround(feet / 3.0 * 0.9144));
}

std::vector<std::string> VoiceFilesForReport(int32_t role, int32_t m, int32_t v, int32_t w, int32_t classType,
                                             const std::string& stationFolder, int32_t takeRandom)
{
    // The take is chosen once, so the digits of one report do not switch between takes.
    VoiceList l{stationFolder, CrewVoiceForClass(classType), VoiceRoleTag(role), TakeSuffix(takeRandom), {}};
    switch (role) {
    case kRoleHelm:
        // A value of -1 means that the report has none, and the phrase stands alone.
        if (v == -1) {
            l.Add(m);
        } else if (m == 11 || m == 12) {
            l.Add(m);
            // Tested before the rudder case, so a value of 30 is spoken as digits here.
            l.Digits(v, true, 31, l.take);
            l.Add(10);
        } else if (v == 30 && (m == 41 || m == 42)) {
            // Thirty degrees of rudder is full rudder; a course or speed of 30 keeps its digits.
            l.Add(m == 41 ? 26 : 18);
        } else {
            l.Add(m);
            // Message 28 pads its value to three places, 7 becoming files 31, 31, 38; message 42
            // with 7 speaks 38 alone. The closing file is 43 after 41 and 42, otherwise 10.
            l.Digits(v, m == 28, 31, l.take);
            l.Add(m == 41 || m == 42 ? 43 : 10);
        }
        break;
    case kRoleEngineering:
        if (m == 0) {
            // The value is itself the file number; 0 borrows the helm's phrase.
            if (v != 0)
                l.Add(v);
            else
                l.AddTagged("_HELM_", 9);
        }
        break;
    case kRoleDiving:
        l.Add(m);
        if (m == 0) {
            // 300 feet for class 225 become " 91", files 3, 12 and 4.
            l.Digits(DepthForCrew(v, classType), true, 3, l.take);
            l.Add(13);
        }
        break;
    case kRoleSonar:
        l.Add(m);
        if (m == 0) {
            // A bearing of 45 and a range of 12 give files 20, 24, 25, then 1, then 21, 22.
            l.Digits(v, true, 20, l.take);
            l.AddTagged("_SON_", 1);
            l.Digits(w, false, 20, l.take);
        } else if (m == 3 || m == 4) {
            l.Digits(v, false, 6, l.take);
        } else if (m == 5 || m == 30 || m == 31 || m == 32 || m == 34) {
            // These messages pad to three places, so 7 gives files 6, 6, 13, where messages 3 and
            // 4 give 13 alone.
            l.Digits(v, true, 6, l.take);
        }
        break;
    case kRoleChief:
    case kRoleRadio:
        l.Add(m);
        break;
    case kRoleExecutive:
        // Messages above 13 are recorded in two takes, the others in one file.
        l.Add(m, m > 13 ? l.take : ".wav");
        break;
    case kRoleFireControl:
        m = FireControlMessage(m, v);
        l.Add(m);
        // Tests the replaced message: 4 to 23 already name their tube or weapon, so no digits
        // follow. Message 27 with value 9 stays 27 and speaks 27, 38, 26.
        if (v != -1 && (m < 4 || m > 23)) {
            l.Digits(v, false, 29, ".wav");
            l.Add(26);
        }
        break;
    default:
        break;
    }
    return l.files;
}

ReportText ReportTextFor(int32_t role, int32_t m, int32_t v, int32_t w, int32_t classType)
{
    ReportText t{0, role, v, w};
    if (role == kRoleEngineering && m == 0 && v == 0) {
        // Reported as the helm's "all stop answered".
        t.textId = TextIdFor(kRoleHelm, 9);
        t.speaker = kRoleHelm;
        return t;
    }
    if (role == kRoleDiving)
        t.value = DepthForCrew(v, classType);
    if (role == kRoleFireControl)
        m = FireControlMessage(m, v);
    // The number is part of the message here and replaces the value passed in: message 40 posts 5,
    // and message 44 below posts 1.
    if (role == kRoleSonar && m >= 36 && m <= 43)
        t.value = m - 35;
    if (role == kRoleSonar && m >= 44 && m <= 51)
        t.value = m - 43;
    t.textId = TextIdFor(role, m);
    return t;
}

bool FormatReportText(const std::string& text, int32_t value, int32_t second, std::string& out)
{
    // Cleared first, so text and out must be different strings. After a false return out holds the
    // part before the placeholder.
    out.clear();
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool wide = text.compare(i, 4, "%03d") == 0;
        const bool plain = text.compare(i, 2, "%d") == 0;
        // "%03d" counts only as the first placeholder, and from the third on a "%d" is copied as
        // it stands.
        if ((wide && used == 0) || (plain && used < 2)) {
            if (value == -1)
                return false;
            char digits[16];
            std::snprintf(digits, sizeof digits, wide ? "%03d" : "%d", used == 0 ? value : second);
            out += digits;
            // Skips all but the last character of the placeholder; the loop's own step passes that
            // one.
            i += wide ? 3 : 1;
            ++used;
            continue;
        }
        out += text[i];
    }
    return true;
}
