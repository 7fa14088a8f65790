// Bitmap bytes from the current archive (through the reader the archive layer installs) or,
// without one, from files through the path layer.
#include <cstdio>
#include <mutex>

#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/Paths.h"

namespace {

// Bigger than any picture the loaders accept, with room for headers.
constexpr long kMaxDibFileBytes = 512L << 20;

std::mutex g_readerLock;
DibMemberReader g_reader;

} // namespace

void SetDibMemberReader(DibMemberReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_reader = std::move(reader);
}

bool ReadDibFile(const std::string& name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::FILE* f = platform::OpenFile(name, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && length <= kMaxDibFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(length));
        ok = length == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

bool ReadDibMember(const std::string& name, std::vector<uint8_t>& bytes)
{
    DibMemberReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerLock);
        reader = g_reader;
    }
    bytes.clear();
    if (!reader)
        return ReadDibFile(name, bytes);
    if (!reader(name, bytes)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadDibFromArchive(DibReadRecord& record)
{
    record.haveBuffer = ReadDibMember(record.name, record.buffer);
    if (!record.haveBuffer) {
        ReportDibError(kDibErrMemberRead, record.name.c_str(), "dibutils\\dibCUtils", 36);
        return false;
    }
    return true;
}
