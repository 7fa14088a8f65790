// The reference book's pages: reading members of the reference archive, the entry a contents
// link names (page, photo, model), and the search for an entry by category and database name.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/TextBox.h"

class AnchoredBitmap;
class GxLayer3Base;
class ModelViewer;

// What a contents link carries: page member, photo member, database name, title and flag.
using ReferenceLink = MarkupLink;

struct ReferenceEntry {
    std::string page, photo, databaseName, title;
    int32_t flag = 0;
};

class ReferencePageReader {
public:
    static constexpr size_t kNameSize = 260;
    // Members larger than this are refused: a reference page is text a player reads.
    static constexpr size_t kMaxMemberBytes = size_t(4) << 20;
    static constexpr int32_t kMissingText = 1357, kCaptionText = 1276;

    // Reads a member of an archive whole; false when it is not there.
    using MemberSource = std::function<bool(const std::string& archive, const std::string& member, std::vector<uint8_t>& bytes)>;
    // Shows a message: text id, caption id, box type.
    using MessageSink = std::function<void(int32_t text, int32_t caption, uint32_t type)>;

    ReferencePageReader(const char* archive, const char* contentsFile, const char* defaultPhoto, int32_t scrollLine, GxLayer3Base* layer);
    ~ReferencePageReader();
    ReferencePageReader(const ReferencePageReader&) = delete;
    ReferencePageReader& operator=(const ReferencePageReader&) = delete;

    // The member into the reader's text. A name that is not a bare file name, a missing member or
    // one too large: message 1357 (caption 1276), empty text, false.
    bool ReadMember(const char* name);
    void FreeText();
    void SnapshotLinks();
    // Frees the page text and the page box's layout, the photo's name and the links.
    void Clear();
    // Shows the entry a link names: photo, model, page laid out in the page box.
    void ShowLink(const ReferenceLink& link);
    // Lays out the contents file in a box of its own (the shown page stays) and finds the first link whose
    // database name equals name (letter case ignored); false when the file or the link is missing.
    bool FindEntry(const char* contentsFile, const char* name, ReferenceLink* found);

    const char* Text() const { return text.empty() ? nullptr : text.data(); }
    size_t TextSize() const { return textSize; }

    std::string archive, contentsFile, defaultPhoto, defaultPhotoStem, contentsHeading = "Contents";
    int32_t scrollLine = 0;
    std::vector<ReferenceLink> links;
    TextBox* pageText = nullptr;
    ReferenceEntry entry;
    AnchoredBitmap* photo = nullptr;
    ModelViewer* viewer = nullptr;
    GxLayer3Base* layer = nullptr;
    MemberSource source;
    MessageSink message;

private:
    void SetCursor(const char* name);
    std::vector<char> text; // the member and a NUL
    std::unique_ptr<TextBox> scratch;
    size_t textSize = 0;
};

// Copies a value into a link field, cut to fit with its terminator.
void CopyLinkField(char* field, size_t size, const std::string& value);
// The reader's member source over the layer's archives (the graphics folder's archive).
ReferencePageReader::MemberSource LayerMemberSource(GxLayer3Base* layer);
