// The 2D layer's archive reads forwarded to the media layer's index archives.
#include "Velmora/graphics/GxIndexArchiveReader.h"

#include "Velmora/media/IndexArchive.h"

// Hands each call to the free function of the same name and keeps no state itself; the leading ::
// is essential, since inside a member the bare name would find that member again and recurse
// without end.
void GxIndexArchiveReader::SetArchiveDirectory(const char* folder) { ::SetArchiveDirectory(folder); }

void GxIndexArchiveReader::PushArchiveDirectory() { ::PushArchiveDirectory(); }

void GxIndexArchiveReader::PopArchiveDirectory() { ::PopArchiveDirectory(); }

bool GxIndexArchiveReader::SelectArchive(const char* name) { return ::SelectArchive(name); }

void GxIndexArchiveReader::PushArchive() { ::PushArchive(); }

void GxIndexArchiveReader::PopArchive() { ::PopArchive(); }

bool GxIndexArchiveReader::ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes)
{
    return ::ReadArchiveMember(name, bytes);
}
