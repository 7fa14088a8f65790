// The save dialog.
#include "Velmora/frontend/SaveGameDialog.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/SavedGame.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"

namespace {

// A text that GetText does not find becomes an empty string, so callers can build controls and
// boxes from the result without a null check.
const char* DialogText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// Only blanks and tabs at the two ends go; text made of nothing else comes back empty, which the
// caller takes for no name.
std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For "  a b " first is 2 and the last kept character is at 4, so 4 - 2 + 1 = 3 characters
    // remain: "a b".
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The name and description boxes: Tab, Enter and Escape are the dialog's (the edit box would
// keep them to itself).
class DialogTextBox final : public EditBox {
public:
    using EditBox::EditBox;
    int32_t WMChar(int32_t code, int32_t kind) override
    {
        // Without a parent the keys fall through to the edit box like any other character.
        if (kind == 0 && (code == 9 || code == 13 || code == 27) && parent)
            return parent->WMChar(code, kind);
        return EditBox::WMChar(code, kind);
    }
};

} // namespace

std::string SaveFileNameFromText(const std::string& typed, const char* extension)
{
    std::string name = Trimmed(typed);
    // The limit of 200 is the name box's own and is tested before the extension is added, so the
    // result can be longer than 200.
    if (name.empty() || name.size() > 200)
        return {};
    const size_t dot = name.rfind('.');
    // Only the wanted extension counts, in any case: with "mss", "patrol.MSS" stays as it is,
    // while "patrol" becomes "patrol.mss" and "patrol.v2" becomes "patrol.v2.mss".
    if (dot == std::string::npos || !platform::EqualsNoCase(name.substr(dot + 1), extension))
        name += std::string(".") + extension;
    // The tests run on the name with its extension, since that is the one that reaches the disk.
    if (!platform::IsBareName(name) || IsReservedDeviceName(name, true) || name.find_first_of("*?\"<>|:") != std::string::npos)
        return {};
    return name;
}

SaveGameDialog::SaveGameDialog(BaseWindow* owner, const std::string& folder, const char* extension, const std::string& name,
                               bool leaving)
    : FramedDialog(owner, 1, 8000, 310, 400), m_folder(folder), m_extension(extension)
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    new StaticText(this, 8001, w / 2, 12, DialogText(TitleText(leaving)), GetDefaultFont(), nullptr, 0, 0, StaticText::kAlignCentre);
    ListBoxScrollBars bars;
    bars.vTrack = "red_track_vert.bmp";
    bars.vUp = "red_up_vert.bmp";
    bars.vDown = "red_down_vert.bmp";
    bars.vThumb = "red_thumb_vert.bmp";
    m_list = new listbox(this, kFileList, 20, 40, 270, 150, nullptr, GetDefaultFont(), 1, 1, 0, 1, bars);
    m_list->textColour = 0xE4E4E4;
    m_list->highlightColour = 0x010196;
    FileList files;
    files.folder = folder;
    files.List(extension);
    files.SortByName(0);
    for (const FileListEntry& e : files.entries) {
        // m_files and the list box are filled in the same sorted order, so a row's index is also
        // its index in m_files; ShowFile and the selection below rely on that.
        m_files.push_back(e.fileName);
        m_list->AddItem(e.fileName.c_str());
    }
    new StaticText(this, 8003, 20, 200, DialogText(153), GetDefaultFont(), nullptr, 0, 0, 0);
    m_name = new DialogTextBox(this, kNameBox, 20, 220, 270, 22, nullptr, GetDefaultFont(), 1, 0);
    m_name->SetTextColor(0xFFFFFF);
    m_name->SetMaxLength(200);
    m_name->SetText(name.c_str());
    new StaticText(this, 8005, 20, 252, DialogText(162), GetDefaultFont(), nullptr, 0, 0, 0);
    // The description takes several lines, its words wrapped.
    m_description = new DialogTextBox(this, kDescriptionBox, 20, 272, 270, 55, nullptr, GetDefaultFont(), 1, EditBox::kMultiLine);
    m_description->SetScrollBarEnabled(0);
    m_description->SetTextColor(0xFFFFFF);
    // One less than the header's 256-byte description field, which leaves room for the terminator.
    m_description->SetMaxLength(255);
    // A name saved before is in the list, so its row is selected and its description shown. A
    // freshly numbered name matches no file and leaves the description empty.
    const auto chosen = std::find_if(m_files.begin(), m_files.end(), [&](const std::string& f) { return platform::EqualsNoCase(f, name); });
    if (chosen != m_files.end()) {
        m_list->SelectItem(static_cast<int32_t>(chosen - m_files.begin()));
        ShowFile(static_cast<int32_t>(chosen - m_files.begin()));
    }
    CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, DialogText(165), "Cancel");
    SetFocusWindow(m_name);
}

// Puts a listed save's name and description into the boxes. An index outside the list, such as a
// negative one, changes nothing.
void SaveGameDialog::ShowFile(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_files.size())
        return;
    const std::string& file = m_files[static_cast<size_t>(index)];
    m_name->SetText(file.c_str());
    SavedGameHeader header;
    const bool read = ReadSavedGameFile(platform::JoinPath(m_folder, file), header, nullptr);
    // A file whose header does not read is treated like one with an empty description: its name is
    // still offered, with text 936 in the description box.
    m_description->SetText(read && !header.description.empty() ? header.description.c_str() : DialogText(936));
}

// Only a new choice in the file list is handled here; OK and Cancel go on to the base class, whose
// OK runs Validate.
int32_t SaveGameDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kFileList) {
        ShowFile(m_list->GetSelectedIndex());
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

// The two text boxes pass Tab, Enter and Escape up to here. Enter and Escape go through
// handleCommand, so they take the same path as the buttons.
int32_t SaveGameDialog::WMChar(int32_t code, int32_t kind)
{
    if (kind == 0 && code == 13)
        return handleCommand(kDialogOK, 0);
    if (kind == 0 && code == 27)
        return handleCommand(kDialogCancel, 0);
    if (kind == 0 && code == 9) {
        // Focus anywhere but in the name box, the file list included, moves to the name.
        SetFocusWindow(GetFocusWindow() == m_name ? m_description : m_name);
        return 1;
    }
    return 1;
}

// Asks about disk space, then checks the name, then asks about overwriting. Each refusal returns 0
// before fileName and description are set, so they hold only what passed every step.
int32_t SaveGameDialog::Validate()
{
    // A save that runs out of room fails half-way; the player decides whether to try.
    if (!HasFreeDiskSpaceAt(m_folder, requiredFree) && ShowMessageBox(DialogText(935), DialogText(45), platform::MB_YESNO) != platform::IDYES)
        return 0;
    const std::string name = SaveFileNameFromText(m_name->GetText(), m_extension.c_str());
    if (name.empty()) {
        ShowMessageBox(DialogText(166), DialogText(152), platform::MB_OK);
        return 0;
    }
    // The comparison ignores case, so typing "mission 1" asks before replacing "MISSION 1.mss".
    const bool exists = std::find_if(m_files.begin(), m_files.end(), [&](const std::string& f) { return platform::EqualsNoCase(f, name); }) !=
                        m_files.end();
    if (exists && ShowMessageBox(DialogText(167), DialogText(152), platform::MB_YESNO) != platform::IDYES)
        return 0;
    fileName = name;
    description = m_description->GetText().substr(0, 255);
    return 1;
}
