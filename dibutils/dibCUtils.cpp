// Bitmap bytes from the current archive (through the reader the archive layer installs) or,
// without one, from files through the path layer.
#include <mutex>

#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"

namespace {

std::mutex g_readerLock;
DibMemberReader g_reader;

} // namespace

void SetDibMemberReader(DibMemberReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_reader = std::move(reader);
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
        return platform::ReadWholeFile(name, bytes, kDibMaxFileBytes);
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
