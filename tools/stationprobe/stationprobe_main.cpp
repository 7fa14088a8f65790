// stationprobe: loads a station plug-in into the test host, drives it through its life (services,
// start, show, the commands asked for, timer ticks, a draw, hide, exit) and prints every record.
#include <algorithm>
#include <array>
#include <map>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// What the command line asks for. rect is X, Y, width and height; each entry of sends is one
// CODE,A,B triple, run in the order given after the memory objects are loaded and before the timer
// rounds. An empty dump or document means that step is left out.
struct Options {
    std::string plugin;
    int32_t rect[4] = {0, 0, 800, 550};
    std::vector<std::array<long long, 3>> sends;
    int32_t ticks = 0;
    std::string dump;
    std::string document;
};

// The loadout document as the game's host hands it out: a copy in memory that the station reads
// and, after the keep command (which rewinds it), rewrites from its start; the file takes the copy
// when the station asks for the close, and only when it was kept.
class ProbeDocument : public MemorySaveStream {
public:
    // Answers 1 for a write and 0 for a null buffer or no bytes; it does not return a byte count.
    // A write at position 0 first empties the copy, so a shorter rewrite keeps no tail of the old
    // text: 700 bytes rewound and rewritten with 600 leave 600. A write further on overwrites in
    // place and grows the copy only past its end.
    int32_t Write(const void* buffer, uint32_t n) override
    {
        if (!buffer || n == 0)
            return 0;
        if (m_pos == 0)
            m_bytes.clear();
        if (m_bytes.size() < m_pos + n)
            m_bytes.resize(m_pos + n);
        std::memcpy(m_bytes.data() + m_pos, buffer, n);
        m_pos += n;
        return 1;
    }
    // The run lambda in main sets kept when the keep command goes out; the record hook sets closed
    // at the first close record, so later ones cannot write the file again.
    bool kept = false, closed = false;
};

int Usage()
{
    std::fprintf(stderr, "usage: stationprobe PLUGIN [--rect X,Y,W,H] [--send CODE,A,B]... [--ticks N] [--dump FILE.bmp] [--document FILE]\n");
    return 2;
}

// Succeeds only for exactly count integers split by commas, with nothing after the last. Base 0
// takes decimal, 0x hex and leading-zero octal. With count 3, "1,15002,0" passes, while "1,2"
// fails because the 2 is followed by the end of the text where a comma is due.
bool ParseNumbers(const char* text, long long* out, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtoll(p, &end, 0);
        if (end == p || (i + 1 < count ? *end != ',' : *end != '\0'))
            return false;
        p = end + 1;
    }
    return true;
}

// Words that hold addresses print as '*': the process's addresses lie outside 32 bits.
std::string Word(intptr_t value)
{
    if (value == 0)
        return "0";
    if (value < INT32_MIN || value > INT32_MAX)
        return "*";
    return std::to_string(value);
}

// Follows the word as the address of a zero-terminated string, so call it only for a record field
// known to hold one. Zero prints as a bare 0, which keeps it apart from an empty string's "".
std::string Text(intptr_t value)
{
    if (!value)
        return "0";
    std::string quoted = "\"";
    quoted += reinterpret_cast<const char*>(value);
    quoted += '"';
    return quoted;
}

void PrintCommand(int32_t code, intptr_t a, intptr_t b, const TestStation::Result& r)
{
    std::printf("command %d a=%s b=%s count=%d\n", code, Word(a).c_str(), Word(b).c_str(), r.count);
    for (const _Action& x : r.records) {
        // Text is used for just two fields, the value of a load-font record and the data of code
        // 15600; following another word that way would treat a plain number as an address.
        const std::string value = x.code == DLLACTION_LOADFONT ? Text(x.value) : Word(x.value);
        // A timer record's data is masked whatever its size, since Word would print it as a number
        // whenever it happened to fit 32 bits.
        const bool timer = (x.code == DLLACTION_STARTTIMER || x.code == DLLACTION_STOPTIMER) && x.data;
        const std::string data = timer ? std::string(1, '*') : x.code == 15600 ? Text(x.data) : Word(x.data);
        std::printf("  %d target=%d value=%s data=%s pointer=%s op=%d count=%d\n", x.code, x.target, value.c_str(), data.c_str(),
                    Word(x.pointer).c_str(), x.operation, x.count);
    }
}

bool WriteScreen(GxImage3* screen, const std::string& path)
{
    DibPicture picture;
    picture.width = screen->width;
    picture.height = screen->height;
    picture.bitsPerPixel = 16;
    picture.pitch = static_cast<int32_t>(screen->pitch);
    // Whole rows are copied, padding included, so that the pitch handed to the encoder still fits.
    // The product is taken in size_t to keep it from overflowing 32 bits.
    picture.pixels.assign(screen->pixels, screen->pixels + size_t(screen->pitch) * screen->height);
    std::vector<uint8_t> bytes;
    if (!EncodeBmp24(picture, GxPixelMode(), bytes))
        return false;
    return platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

// Returns the status for a failed step, 1, so that main can return the call itself; a bad command
// line ends with Usage's 2 instead.
int Fail(const char* step, const std::string& why)
{
    std::fprintf(stderr, "stationprobe: %s: %s\n", step, why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rect" && hasValue) {
            long long v[4];
            if (!ParseNumbers(argv[++i], v, 4) || v[2] < 0 || v[3] < 0 || v[2] > 0xFFFF || v[3] > 0xFFFF)
                return Usage();
            for (int k = 0; k < 4; ++k)
                o.rect[k] = static_cast<int32_t>(v[k]);
        } else if (arg == "--send" && hasValue) {
            std::array<long long, 3> v{};
            if (!ParseNumbers(argv[++i], v.data(), 3))
                return Usage();
            o.sends.push_back(v);
        } else if (arg == "--ticks" && hasValue) {
            o.ticks = std::atoi(argv[++i]);
        } else if (arg == "--dump" && hasValue) {
            o.dump = argv[++i];
        } else if (arg == "--document" && hasValue) {
            o.document = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && o.plugin.empty()) {
            // Only the first bare argument is the plug-in. A second one, or an option at the end
            // without its value, falls through to the usage message.
            o.plugin = arg;
        } else {
            return Usage();
        }
    }
    if (o.plugin.empty() || o.ticks < 0)
        return Usage();

    TestServices& services = TestServices::Get();
    TestStation station;
    std::string error;
    if (!station.Load(o.plugin, &error))
        return Fail("load", error);

    std::string exports;
    for (const std::string& name : station.ExportNames())
    {
        if (!exports.empty())
            exports += ' ';
        exports += name;
    }
    std::printf("exports %s\n", exports.c_str());
    WidgetDefinition* elements = nullptr;
    IDDefinition* ids = nullptr;
    // Each of these exports may be absent; the count is then 0 and the name empty, and the station
    // line still prints.
    const int32_t elementCount = station.getElements ? station.getElements(&elements) : 0;
    const int32_t idCount = station.getIds ? station.getIds(&ids) : 0;
    const char* group = station.getGroup ? station.getGroup() : nullptr;
    const char* screen = station.getScreen ? station.getScreen() : nullptr;
    std::printf("station id=%s group=\"%s\" screen=\"%s\" elements=%d ids=%d\n",
                station.getId ? std::to_string(station.getId()).c_str() : "none", group ? group : "", screen ? screen : "",
                elementCount, idCount);
    std::printf("sizes action=%zu widget=%zu id=%zu timer=%zu order=%zu\n", sizeof(_Action), sizeof(WidgetDefinition),
                sizeof(IDDefinition), sizeof(TimerInfo), sizeof(OrderRegistration));

    ProbeDocument document;
    // Why the kept document could not be written back; the run goes on and then fails.
    std::string documentError;
    if (!o.document.empty()) {
        if (!platform::ReadWholeFile(o.document, document.Bytes()))
            return Fail("document", "cannot read " + platform::PrintableName(o.document));
        // The cast to the interface comes before the cast to an integer, so the word holds the
        // address of that base, which need not be the address of the whole object.
        services.sendAnswers[15000] = reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(&document));
        station.onRecord = [&](TestStation&, _Action& r, int32_t) {
            if (r.code != 15001 || document.closed)
                return;
            document.closed = true;
            std::string why;
            if (document.kept && !platform::WriteWholeFileAtomic(o.document, document.Bytes().data(), document.Bytes().size(), false, &why))
                documentError = "cannot write " + platform::PrintableName(o.document) + ": " + platform::PrintableName(why);
        };
    }
    auto run = [&](int32_t code, intptr_t a, intptr_t b) {
        // This happens before the station sees the command: once rewound, the next write lands at
        // position 0, which empties the copy and starts it afresh.
        if (code == DLLCMD_MESSAGE && a == 15002 && !o.document.empty()) {
            document.kept = true;
            document.Rewind();
        }
        PrintCommand(code, a, b, station.Command(code, a, b));
    };
    run(DLLCMD_GETSERVICES, 0, 0);
    run(DLLCMD_STARTEVENT, PackStationPoint(o.rect[0], o.rect[1]), PackStationPoint(o.rect[2], o.rect[3]));
    run(DLLCMD_LOADMEMOBJECTS, 0, 0);
    for (const auto& s : o.sends)
        run(static_cast<int32_t>(s[0]), static_cast<intptr_t>(s[1]), static_cast<intptr_t>(s[2]));
    for (int32_t round = 0; round < o.ticks; ++round) {
        // The round walks a copy because a tick may start or stop timers and so change
        // station.timers under the loop. A timer started in this round waits for the next, and one
        // stopped by an earlier tick fails the count check: if timer 1's tick stops timer 2, timer
        // 2 gets none.
        const std::map<intptr_t, TimerInfo*> running = station.timers;
        for (const auto& [handle, timer] : running)
            if (station.timers.count(handle))
                run(DLLCMD_TIMER, reinterpret_cast<intptr_t>(timer), handle);
    }
    GxImage3* image = services.Screen();
    run(DLLCMD_DRAW, 0, reinterpret_cast<intptr_t>(image));
    if (!o.dump.empty() && !WriteScreen(image, o.dump))
        return Fail("dump", "cannot write " + platform::PrintableName(o.dump));
    run(DLLCMD_UNLOADMEMOBJECTS, 0, 0);
    run(DLLCMD_EXIT, 0, 0);
    std::printf("done blocks=%zu\n", services.LiveBlocks());
    // Flushed before a failure goes to stderr, so that the records stand ahead of the reason when
    // both streams end up in one place.
    std::fflush(stdout);
    // The order decides which reason is shown: a document failure hides a command fault, and that
    // hides an allocator fault. Of each list only the first fault is printed.
    if (!documentError.empty())
        return Fail("document", documentError);
    if (!station.faults.empty())
        return Fail("commands", station.faults.front());
    if (!services.faults.empty())
        return Fail("allocator", services.faults.front());
    return 0;
}
