// The reference book's page reader: members read whole from the reference archive, entries shown
// from the links of contents files and pages, and the search of a contents file by name.
#include "Velmora/frontend/ReferencePageReader.h"

#include <algorithm>
#include <cstring>

#include "Pravel/AnchoredBitmap.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/ModelViewer.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"

namespace {

// Reads pages out of an archive and spreads one entry over a page box, a photo and a model viewer.
// ReadMember fetches a member through the replaceable source function into a single text buffer,
// which ShowLink and FindEntry both use, so each read discards the text before it. ShowLink clears
// the old entry, sets photo and model, then lays the page out and copies its links. FindEntry lays
// a contents file out in a private box instead, and frees the buffer when it is done.
std::string StemOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CutName(const char* name)
{
    if (!name)
        return {};
    return std::string(name, strnlen(name, ReferencePageReader::kNameSize - 1));
}

} // namespace

void CopyLinkField(char* field, size_t size, const std::string& value)
{
    if (!size)
        return;
    // One byte is kept for the terminator: 300 characters into a field of 260 copy 259 and then
    // the NUL. The test above keeps size - 1 from wrapping round when size is 0.
    const size_t n = std::min(value.size(), size - 1);
    std::memcpy(field, value.data(), n);
    field[n] = 0;
}

ReferencePageReader::MemberSource LayerMemberSource(GxLayer3Base* layer)
{
    // The function keeps the bare layer pointer, so the layer must outlive every reader that holds
    // this source.
    return [layer](const std::string& archiveName, const std::string& member, std::vector<uint8_t>& bytes) {
        if (!layer || !layer->Services().archive)
            return false;
        GxArchiveReader& archives = *layer->Services().archive;
        archives.PushArchiveDirectory();
        archives.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
        archives.PushArchive();
        // The outcome is kept rather than returned at once, so the two pops below run after a
        // failure too and the layer's shared archive reader gets back its archive and folder.
        const bool ok = archives.SelectArchive(archiveName.c_str()) && archives.ReadArchiveMember(member.c_str(), bytes);
        archives.PopArchive();
        archives.PopArchiveDirectory();
        return ok;
    };
}

ReferencePageReader::ReferencePageReader(const char* archiveName, const char* contents, const char* photo, int32_t line, GxLayer3Base* gx)
    : archive(CutName(archiveName)), contentsFile(CutName(contents)), defaultPhoto(CutName(photo)), defaultPhotoStem(StemOf(defaultPhoto)),
      scrollLine(line), layer(gx), source(LayerMemberSource(gx))
{
}

ReferencePageReader::~ReferencePageReader() { Clear(); }

void ReferencePageReader::SetCursor(const char* name)
{
    if (layer)
        layer->SetCursor(name, false);
}

bool ReferencePageReader::ReadMember(const char* name)
{
    // The old text goes first, so name must not point into it, and a failed read leaves the reader
    // empty.
    FreeText();
    std::vector<uint8_t> bytes;
    // Names come from the archive's own pages: a bare member name only, never a path.
    const bool ok = name && platform::IsBareName(name) && source && source(archive, name, bytes) && bytes.size() <= kMaxMemberBytes;
    if (!ok) {
        if (message)
            message(kMissingText, kCaptionText, platform::MB_ICONERROR);
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    // The NUL is not counted in textSize. It also makes Text() non-null for a member of zero
    // bytes, which tells an empty member from a failed read.
    text.push_back(0);
    textSize = bytes.size();
    return true;
}

void ReferencePageReader::FreeText()
{
    text.clear();
    text.shrink_to_fit();
    textSize = 0;
}

void ReferencePageReader::SnapshotLinks()
{
    links.clear();
    if (!pageText)
        return;
    // The links are copied by value, so the list stays usable after the page box is cleared or
    // laid out again.
    for (int32_t i = 0; i < pageText->GetLinkCount(); ++i)
        if (const MarkupLink* link = pageText->GetLink(i))
            links.push_back(*link);
}

void ReferencePageReader::Clear()
{
    FreeText();
    if (pageText)
        pageText->Clear();
    if (photo)
        photo->SetBitmapName("");
    links.clear();
}

void ReferencePageReader::ShowLink(const ReferenceLink& link)
{
    // The link may live in the page box that Clear empties: take its values first.
    ReferenceEntry next;
    next.page.assign(link.arguments[0], strnlen(link.arguments[0], sizeof link.arguments[0]));
    next.photo.assign(link.arguments[1], strnlen(link.arguments[1], sizeof link.arguments[1]));
    next.databaseName.assign(link.arguments[2], strnlen(link.arguments[2], sizeof link.arguments[2]));
    next.title.assign(link.text, strnlen(link.text, sizeof link.text));
    next.flag = link.flag;
    SetCursor("hourglass.bmp");
    entry = next;
    Clear();
    if (!entry.photo.empty() && !platform::IsBareName(entry.photo)) {
        // A photo that would leave the archive's folder is not shown, and neither is its page.
        if (message)
            message(kMissingText, kCaptionText, platform::MB_ICONERROR);
        if (viewer)
            viewer->SetModel("");
        SetCursor("arrow.bmp");
        return;
    }
    if (photo && !entry.photo.empty()) {
        photo->SetArchive(archive.c_str());
        photo->SetBitmap(entry.photo.c_str());
        if (photo->visible && photo->GetParent())
            photo->GetParent()->InvalidateThisWin();
    }
    // The model is named only when the link's flag is set and it has a database name; otherwise
    // the viewer gets an empty name in place of the previous entry's.
    if (viewer)
        viewer->SetModel(entry.flag && !entry.databaseName.empty() ? entry.databaseName.c_str() : "");
    // When the read fails, its message has been shown and the page box stays as Clear left it, so
    // the snapshot below is taken from the emptied box.
    if (ReadMember(entry.page.c_str()) && pageText)
        pageText->SetMarkupText(text.data(), static_cast<int32_t>(textSize), 0);
    SnapshotLinks();
    SetCursor("arrow.bmp");
}

bool ReferencePageReader::FindEntry(const char* contents, const char* name, ReferenceLink* found)
{
    if (!name || !ReadMember(contents))
        return false;
    // The box is made on the first search and kept for later ones, with the page box's size and
    // font as they were then.
    if (!scratch)
        scratch = std::make_unique<TextBox>(nullptr, 0, 0, 0, pageText ? pageText->w : 590, pageText ? pageText->h : 431, nullptr,
                                            pageText ? pageText->GetFont() : GetDefaultFont(), 0);
    scratch->Clear();
    scratch->SetMarkupText(text.data(), static_cast<int32_t>(textSize), 0);
    bool matched = false;
    for (int32_t i = 0; i < scratch->GetLinkCount() && !matched; ++i) {
        const MarkupLink* link = scratch->GetLink(i);
        if (link && platform::EqualsNoCase(link->arguments[2], name)) {
            // The link belongs to the scratch box, which is cleared below, so the caller gets a
            // copy. The loop stops at the first match: of two links with the same database name
            // the earlier one wins.
            if (found)
                *found = *link;
            matched = true;
        }
    }
    scratch->Clear();
    FreeText();
    return matched;
}
