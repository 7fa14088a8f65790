// Bitmap bytes from the current archive of the graphics services or, without one, from files
// through the path layer.
#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"

bool ReadDibMember(const GxServices& services, const std::string& name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!services.archive)
        return platform::ReadWholeFile(name, bytes, kDibMaxFileBytes);
    if (!services.archive->ReadArchiveMember(name.c_str(), bytes)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadDibFromArchive(const GxServices& services, DibReadRecord& record)
{
    record.haveBuffer = ReadDibMember(services, record.name, record.buffer);
    if (!record.haveBuffer) {
        ReportDibError(services, kDibErrMemberRead, record.name.c_str(), "dibutils\\dibCUtils", 36);
        return false;
    }
    return true;
}
