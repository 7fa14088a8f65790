// Bitmap look-ups shared by the controls: a bitmap's size in the current archive, and the scope
// in which the scroll bars read the archive "shared".
#pragma once
#include <cstdint>

class GxArchiveReader;

// False when the bitmap is not there; width and height are then left alone.
bool GetControlBitmapSize(const char* name, int32_t* width, int32_t* height);

// Selects an archive for the lifetime of the scope and brings the previous one back.
class ArchiveScope {
public:
    explicit ArchiveScope(const char* archive);
    ~ArchiveScope();
    ArchiveScope(const ArchiveScope&) = delete;
    ArchiveScope& operator=(const ArchiveScope&) = delete;

private:
    GxArchiveReader* reader = nullptr;
};
