// The file chooser.
#include "Velmora/frontend/FileChooser.h"

#include <algorithm>
#include <set>
#include <string>

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/TabGroup.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/window/WindowMessages.h"

namespace {

const char* ChooserText(int32_t id)
{
    // A missing text becomes an empty string, so the controls and boxes below never get a null
    // pointer.
    const char* t = GetText(id);
    return t ? t : "";
}

} // namespace

int32_t FileChooser::Box(int32_t text, int32_t caption, uint32_t buttons)
{
    // The owner's handler, when set, replaces the system box for every question and refusal made
    // through Box and Ask.
    if (messageBox)
        return messageBox(text, caption, buttons);
    return ShowMessageBox(ChooserText(text), ChooserText(caption), buttons);
}

bool FileChooser::Ask(int32_t text, int32_t caption, uint32_t buttons) { return Box(text, caption, buttons) == platform::IDYES; }

// Builds no controls, so the list and box pointers stay null until the derived chooser sets them;
// FillList and the setters test for that.
FileChooser::FileChooser(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode)
    : FramedDialog(owner, grab, id, x, y, width, height), m_mode(mode)
{
}

FileChooser::FileChooser(BaseWindow* owner, int32_t grab, int32_t id, int32_t width, int32_t height, int32_t mode, const char* pattern)
    : FramedDialog(owner, grab, id, width, height), m_mode(mode)
{
    // During construction this virtual call runs FileChooser's own version, not an override. A
    // chooser with its own controls therefore uses the other constructor and builds them itself.
    BuildControls(pattern ? pattern : "*");
}

FileChooser::~FileChooser() { delete m_tabs; }

void FileChooser::BuildControls(const char* pattern)
{
    m_pattern = pattern ? pattern : "*";
    const bool described = m_mode == kSaveDescribed;
    // With h = 400 the list is 240 high from y 45, the caption is at 295 and the name box at 315.
    // With a description they move up: height 150, caption at 205, name box at 225, and the
    // description box takes 275 to 330.
    m_listHeight = h - (described ? 250 : 160);
    m_captionY = h - (described ? 195 : 105);
    m_nameY = h - (described ? 175 : 85);
    UseDefaultFrame();
    // Stays open to the end of the function, so it covers the creation of all the controls below.
    ArchiveScope shared("shared");
    m_title = new StaticText(this, kTitle, w / 2, 15, ChooserText(m_mode == kOpen ? 161 : 152), GetDefaultFont(), nullptr, 0, 0,
                             StaticText::kAlignCentre);
    m_title->textColour = 0xFFFFFF;
    ListBoxScrollBars bars;
    bars.vTrack = "red_track_vert.bmp";
    bars.vUp = "red_up_vert.bmp";
    bars.vDown = "red_down_vert.bmp";
    bars.vThumb = "red_thumb_vert.bmp";
    m_list = new listbox(this, kList, 20, 45, w - 40, m_listHeight, nullptr, GetDefaultFont(), 1, 1, 0, 1, bars);
    m_list->textColour = 0xFFFFFF;
    m_list->highlightColour = 0x010196;
    auto* caption = new StaticText(this, kNameCaption, 20, m_captionY, ChooserText(153), GetDefaultFont(), nullptr, 0, 0, 0);
    caption->textColour = 0xFFFFFF;
    m_name = new EditBox(this, kNameBox, 20, m_nameY, w - 40, 20, nullptr, GetDefaultFont(), 1, 0);
    m_name->SetTextColor(0xFFFFFF);
    m_name->SetMaxLength(255);
    if (described) {
        auto* label = new StaticText(this, kDescriptionCaption, 20, h - 145, ChooserText(162), GetDefaultFont(), nullptr, 0, 0, 0);
        label->textColour = 0xFFFFFF;
        m_description = new EditBox(this, kDescriptionBox, 20, h - 125, w - 40, 55, nullptr, GetDefaultFont(), 1, EditBox::kMultiLine);
        m_description->SetTextColor(0xFFFFFF);
        m_tabs = new TabGroup(2);
        m_tabs->Add(m_name);
        m_tabs->Add(m_description);
    }
    CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, ChooserText(41), ChooserText(42));
    // Filled only now because FillList needs both m_list and m_pattern.
    FillList();
    SetFocusWindow(m_name);
}

void FileChooser::FillList()
{
    if (!m_list)
        return;
    files.listFolders = m_folderMode;
    files.listFiles = !m_folderMode;
    files.Clear();
    // The way up comes first, as the folder listing of the system shows it.
    if (m_folderMode)
        files.Append("\\..").kind = 111;
    // Cuts the pattern at each ';'. For "mu*;ms" the pieces are 0 to 3 and 4 to 6; start then
    // becomes 7, past the size of 6, and the loop ends. Empty pieces are skipped.
    for (size_t start = 0; start <= m_pattern.size();) {
        const size_t end = std::min(m_pattern.find(';', start), m_pattern.size());
        const std::string kind = m_pattern.substr(start, end - start);
        if (!kind.empty())
            files.List(kind == "?" ? "*.*" : kind);
        start = end + 1;
    }
    // A file that two kinds match is listed once.
    std::set<std::string> seen;
    std::vector<FileListEntry>& listed = files.entries;
    // The insert fails for a name already seen, so the first entry of each name stays. The set is
    // captured by reference because remove_if may copy the predicate.
    listed.erase(std::remove_if(listed.begin(), listed.end(), [&seen](const FileListEntry& e) { return !seen.insert(e.fileName).second; }),
                 listed.end());
    files.SortByName(m_folderMode ? 1 : 0);
    m_list->RemoveAllItems();
    // List rows and files.entries share one order, since ChooseRow and handleCommand use the row
    // as an index into the entries.
    for (const FileListEntry& e : files.entries)
        m_list->AddItem(e.fileName.c_str());
}

// "*.mis;*.txt" gives "mis". "mu*" still holds a wildcard after the leading characters are
// stripped, and "*" leaves nothing, so both give "".
std::string FileChooser::DefaultExtension() const
{
    const std::string first = m_pattern.substr(0, m_pattern.find(';'));
    const size_t start = first.find_first_not_of("*.");
    const std::string extension = start == std::string::npos ? std::string() : first.substr(start);
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

void FileChooser::SetFolder(const std::string& folder)
{
    files.folder = folder;
    FillList();
}

void FileChooser::SetFileName(const char* text)
{
    if (m_name)
        m_name->SetText(text ? text : "");
}

void FileChooser::SetDescription(const char* text)
{
    if (m_description)
        m_description->SetText(text ? text : "");
}

void FileChooser::SetTitle(const char* text)
{
    if (m_title)
        m_title->SetText(text);
}

// Changing the mode lists the folder again at once, so the rows always match the kind of entry
// being chosen.
void FileChooser::SetFolderMode(bool on)
{
    m_folderMode = on;
    FillList();
    SetFileName(files.folder.c_str());
}

void FileChooser::ClearResult()
{
    resultName.clear();
    resultPath.clear();
    resultDescription.clear();
}

void FileChooser::ChooseRow()
{
    const int32_t row = m_list ? m_list->GetSelectedIndex() : -1;
    // With no valid row selected, Enter in the name box counts as OK.
    if (row < 0 || row >= static_cast<int32_t>(files.entries.size())) {
        handleCommand(kDialogOK, 0);
        return;
    }
    const std::string entry = files.entries[static_cast<size_t>(row)].fileName;
    // A leading backslash marks a folder entry; anything else is a file and is accepted like OK.
    if (entry.empty() || entry[0] != '\\') {
        handleCommand(kDialogOK, 0);
        return;
    }
    std::string folder = files.folder;
    // Trailing slashes would make the search for the last '/' find the wrong place; a lone "/" is
    // kept as the root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string sub = entry.substr(1);
    if (sub == "..") {
        // "/a/b" becomes "/a", and "/a" becomes "/" because the cut is at 0. A folder without any
        // '/' has no level above, so nothing changes.
        const size_t cut = folder.rfind('/');
        if (cut == std::string::npos)
            return;
        folder = cut == 0 ? "/" : folder.substr(0, cut);
    } else if (platform::IsBareName(sub)) {
        folder = platform::JoinPath(folder, sub);
    } else {
        return;
    }
    SetFolder(folder);
    SetFileName(files.folder.c_str());
}

int32_t FileChooser::handleCommand(int32_t command, intptr_t value)
{
    // A double click in the list and Enter in the name box take the same path, so Enter also opens
    // a selected folder.
    if (command == (kList | listbox::kDoubleClick) || (command == kNameBox && value == 1)) {
        ChooseRow();
        return 1;
    }
    if (command == listbox::kSelectionChanged && value == kList) {
        const int32_t row = m_list->GetSelectedIndex();
        // Selecting a folder does not enter it: the box keeps showing the current folder until
        // ChooseRow moves there.
        if (m_folderMode)
            SetFileName(files.folder.c_str());
        else if (row >= 0 && row < static_cast<int32_t>(files.entries.size()))
            SetFileName(files.entries[static_cast<size_t>(row)].fileName.c_str());
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

int32_t FileChooser::WMChar(int32_t code, int32_t kind)
{
    // Escape cancels; every character is reported as handled, whatever it was.
    if (kind == 0 && code == 27)
        handleCommand(kDialogCancel, 0);
    return 1;
}

int32_t FileChooser::Validate()
{
    // Asked only when saving. Too little space is a warning: the user may answer yes and go on.
    if (m_mode != kOpen && !HasFreeDiskSpaceAt(files.folder, requiredFree) && !Ask(935, 45, platform::MB_YESNO))
        return 0;
    std::string name = m_name ? m_name->GetText() : std::string();
    if (name.size() > 255)
        name.resize(255);
    if (name.empty()) {
        Box(166, m_mode == kOpen ? 163 : 165, platform::MB_OK);
        return 0;
    }
    if (m_mode == kOpen) {
        if (CheckFileExists(name))
            return 1;
        Box(164, 163, platform::MB_OK);
        return 0;
    }
    if (ValidateName(name))
        return 1;
    // ValidateName sets declined once it has shown its own box or question, so the user does not
    // get a second refusal for the same name.
    if (!declined)
        Box(166, 165, platform::MB_OK);
    return 0;
}

bool FileChooser::CheckFileExists(const std::string& name)
{
    // Cleared first, so a failed check leaves no earlier choice in the results.
    ClearResult();
    // A typed name stays inside the listed folder.
    if (!platform::IsBareName(name))
        return false;
    std::string chosen = name;
    std::string path = platform::JoinPath(files.folder, chosen);
    if (m_folderMode || platform::FileExists(path)) {
        resultName = chosen;
        resultPath = path;
        return true;
    }
    // The name as typed is tried first, then with the extension: for "*.mis" both "a" and "a."
    // lead to "a.mis". Validate has already turned away an empty name, so back() has a character
    // to read.
    const std::string extension = DefaultExtension();
    if (extension.empty())
        return false;
    if (chosen.back() != '.')
        chosen += '.';
    chosen += extension;
    path = platform::JoinPath(files.folder, chosen);
    if (!platform::FileExists(path))
        return false;
    resultName = chosen;
    resultPath = path;
    return true;
}

bool FileChooser::ValidateName(const std::string& typed)
{
    ClearResult();
    declined = false;
    std::string name = typed;
    // Refuses the characters Windows forbids in file names and its device names, such as CON,
    // besides anything that is not a bare name.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos || IsReservedDeviceName(name, true) || !platform::IsBareName(name)) {
        Box(166, 165, platform::MB_OK);
        declined = true;
        return false;
    }
    if (!m_folderMode) {
        const std::string extension = DefaultExtension();
        // With the extension "mis", "a" and "a." become "a.mis", "a.txt" becomes "a.mis" and
        // "a.MIS" stays. Only the part after the last dot is replaced, so "a.b.txt" becomes
        // "a.b.mis".
        if (!extension.empty()) {
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos)
                name += "." + extension;
            else if (dot + 1 == name.size())
                name += extension;
            else if (!platform::EqualsNoCase(name.substr(dot + 1), extension))
                name = name.substr(0, dot + 1) + extension;
        }
    }
    // The path is built after the extension is settled, so the overwrite question is about the
    // file that will really be written.
    const std::string path = platform::JoinPath(files.folder, name);
    if (!m_folderMode && platform::FileExists(path) && !Ask(167, 46, platform::MB_YESNO)) {
        declined = true;
        return false;
    }
    resultName = name;
    resultPath = path;
    if (m_mode == kSaveDescribed && m_description && !m_description->GetText().empty())
        resultDescription = m_description->GetText();
    return true;
}

void FileChooser::DrawBody(GxImage3* surface)
{
    FramedDialog::DrawBody(surface);
    if (!layer || !surface || !m_list)
        return;
    const uint32_t old = layer->GetForegroundColor();
    layer->SetColor(0x0000D1);
    // The frames begin 2 pixels left of and above each control and end just past its far edges, so
    // they must follow any change to the positions in BuildControls.
    layer->DrawRectangle(surface, 18, 43, w - 19, m_listHeight + 46);
    layer->DrawRectangle(surface, 18, m_nameY - 2, w - 19, m_nameY + 21);
    if (m_mode == kSaveDescribed)
        layer->DrawRectangle(surface, 18, h - 127, w - 19, h - 69);
    // The layer's colour is shared with other drawing, so the earlier one is put back.
    layer->SetColor(old);
}
