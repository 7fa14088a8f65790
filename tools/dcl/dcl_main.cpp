// dcl implode IN OUT | dcl explode IN OUT
#include "platform/FileIO.h"
#include "platform/Text.h"
#include "platform/dcl/Dcl.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

// Compresses or expands one file entirely in memory: the input is read whole, converted into a
// second buffer, and only then written out in one atomic step. A failure to read or convert
// therefore leaves an existing OUT as it was. Wrong arguments return 2, any later failure 1.
int main(int argc, char** argv)
{
    // A file-size limit then fails the write (and the staged file is removed) instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 4 || (std::strcmp(argv[1], "implode") != 0 && std::strcmp(argv[1], "explode") != 0)) {
        std::fprintf(stderr, "usage: dcl implode IN OUT | dcl explode IN OUT\n");
        return 2;
    }
    bool implode = std::strcmp(argv[1], "implode") == 0;
    std::vector<uint8_t> in, out;
    const std::string shownIn = platform::PrintableName(argv[2]);
    if (!platform::ReadWholeFile(argv[2], in)) {
        std::fprintf(stderr, "dcl: cannot read %s\n", shownIn.c_str());
        return 1;
    }
    // Expansion passes a limit of 1 << 31 bytes (2 GiB), because a small stream can ask for far
    // more output than its own size.
    bool ok = implode ? platform::ImplodeBuffer(in.data(), in.size(), out)
                      : platform::ExplodeBuffer(in.data(), in.size(), out, size_t(1) << 31);
    if (!ok) {
        std::fprintf(stderr, "dcl: %s: %s\n", shownIn.c_str(), implode ? "cannot implode" : "not a valid imploded stream");
        return 1;
    }
    std::string error;
    if (!platform::WriteWholeFileAtomic(argv[3], out.data(), out.size(), false, &error)) {
        std::fprintf(stderr, "dcl: cannot write %s\n", platform::PrintableName(error).c_str());
        return 1;
    }
    return 0;
}
