// enginefeed FILE [--db DIR]: reads engine messages as text lines ("25 id=900 t=0 x=1000 ...")
// with "advance SECONDS" and "print" among them, and feeds them into the entity mirror.
#include <cstdio>
#include <memory>
#include <string>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// No message line comes near this: a longer one is not a message.
constexpr size_t kLongestLine = 4096;

enum class LineRead { Line, End, TooLong };

// One line without its end.
LineRead ReadLine(std::FILE* in, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (line.size() == kLongestLine)
            return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
    return c != EOF || !line.empty() ? LineRead::Line : LineRead::End;
}

} // namespace

int main(int argc, char** argv)
{
    std::string file, dbFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc)
            dbFolder = argv[++i];
        else if (file.empty() && !a.empty() && a[0] != '-')
            file = a;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: enginefeed FILE [--db DIR]\n");
        return 2;
    }
    // Only a regular file: a pipe or a device would keep the reader waiting.
    std::FILE* in = platform::OpenFile(file, "rb");
    if (!in) {
        std::fprintf(stderr, "enginefeed: cannot read %s: no such regular file\n", platform::PrintableName(file).c_str());
        return 1;
    }
    std::unique_ptr<GameDatabase> db;
    if (!dbFolder.empty()) {
        db = std::make_unique<GameDatabase>();
        if (!db->Load(dbFolder.c_str())) {
            std::fprintf(stderr, "enginefeed: the database in %s did not load\n", dbFolder.c_str());
            return 1;
        }
    }
    MirrorFeed feed(db.get());
    std::string line;
    int number = 0;
    for (LineRead read; (read = ReadLine(in, line)) != LineRead::End;) {
        ++number;
        std::string out, error;
        if (read == LineRead::TooLong)
            error = "longer than " + std::to_string(kLongestLine) + " bytes";
        if (!error.empty() || !feed.Line(line, out, &error)) {
            std::fprintf(stderr, "enginefeed: line %d: %s\n", number, platform::PrintableName(error).c_str());
            std::fclose(in);
            return 1;
        }
        std::fputs(out.c_str(), stdout);
    }
    std::fclose(in);
    return 0;
}
