// Text lookup by id in the language's text catalog, in a ring of ten 256-byte buffers.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads the catalog that stands in for the library at path ("root/LexmoorE.dll" reads
// "root/LexmoorE.cat"). While one is loaded, a second call keeps it and answers true.
bool LoadTextLibrary(const char* path);
void FreeTextLibrary();
bool TextLibraryLoaded();

// The text of id in the next buffer of the ring (valid until ten more lookups), at most 255
// bytes. Null when no catalog is loaded; an empty text, and a debug line, when the id has none.
const char* GetText(int32_t id);

// Declares that the callers format id with these conversions (see FormatConversions): the
// catalog's text is checked against them at load, and FormatText refuses a text that differs.
void DeclareTextFormat(int32_t id, const char* conversions);

// Formats the text of id into dest (size bytes, always terminated) with the arguments, which
// must be of the conversions named (as FormatConversions names them). A text whose own
// conversions differ, or that has none we format, gives an empty destination, a debug line and
// false; so does a missing catalog or id.
bool FormatText(char* dest, size_t size, int32_t id, const char* conversions, ...);
