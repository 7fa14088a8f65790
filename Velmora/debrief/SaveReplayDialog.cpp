// The replay copy's name dialog.
#include "Velmora/debrief/SaveReplayDialog.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/SaveGameDialog.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

namespace {

// Builds a framed dialog that lists the replay copies of a folder and takes a name for a new one.
// A file picked in the list has its name copied into the name box by handleCommand, so the two
// controls meet only there. Validate reads nothing but the box, turns its text into a file name
// and stores that in fileName just before it returns 1, so after a refusal fileName still holds
// its earlier value.
const char* DialogText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

constexpr uint32_t kWellColour = 0x7C8C9C;

} // namespace

SaveReplayDialog::SaveReplayDialog(BaseWindow* owner, const std::string& folder)
    : FramedDialog(owner, 1, 191919, 310, 400), m_folder(folder)
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    new StaticText(this, 8002, w / 2, 15, DialogText(152), GetDefaultFont(), nullptr, 0, 0, StaticText::kAlignCentre);
    ListBoxScrollBars bars;
    bars.vTrack = "red_track_vert.bmp";
    bars.vUp = "red_up_vert.bmp";
    bars.vDown = "red_down_vert.bmp";
    bars.vThumb = "red_thumb_vert.bmp";
    m_list = new listbox(this, kFileList, 20, 45, w - 40, h - 160, nullptr, GetDefaultFont(), 1, 1, 0, 1, bars);
    m_list->textColour = 0xE4E4E4;
    m_list->highlightColour = 0x010196;
    FileList files;
    files.folder = folder;
    files.List(kExtension);
    files.SortByName(0);
    for (const FileListEntry& e : files.entries)
        m_list->AddItem(e.fileName.c_str());
    new StaticText(this, 8003, 20, h - 105, DialogText(153), GetDefaultFont(), nullptr, 0, 0, 0);
    m_name = new EditBox(this, kNameBox, 20, h - 85, w - 40, 20, nullptr, GetDefaultFont(), 1, 0);
    m_name->SetTextColor(0xFFFFFF);
    m_name->SetMaxLength(200);
    CreateOkCancelButtons(this, nullptr, nullptr, nullptr, nullptr, DialogText(165), "Cancel");
    SetFocusWindow(m_name);
}

void SaveReplayDialog::DrawBody(GxImage3* surface)
{
    FramedDialog::DrawBody(surface);
    if (!layer)
        return;
    // The push and the pop must stay paired, which is why the missing layer is dealt with before
    // them.
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetColor(kWellColour);
    // The outline sits just outside the list box: for h = 400 the list covers 45 to 285 and the
    // rectangle runs from 43 to 286. Moving a control in the constructor means moving its
    // rectangle here.
    layer->DrawRectangle(surface, 18, 43, w - 19, h - 160 + 46);
    layer->DrawRectangle(surface, 18, h - 87, w - 19, h - 64);
    layer->PopDrawState();
}

int32_t SaveReplayDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kFileList) {
        char item[256] = {};
        // An item that gives no text leaves what the player has typed alone.
        if (m_list->GetItemText(m_list->GetSelectedIndex(), item, sizeof item) > 0)
            m_name->SetText(item);
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

int32_t SaveReplayDialog::Validate()
{
    // A copy that runs out of room fails; the player decides whether to try.
    if (!HasFreeDiskSpaceAt(m_folder, kRequiredFree) &&
        ShowMessageBox(DialogText(935), DialogText(45), platform::MB_YESNO) != platform::IDYES)
        return 0;
    // The list shows names with their extension, so the text may arrive with or without one; an
    // empty result means no usable name.
    const std::string name = SaveFileNameFromText(m_name->GetText(), kExtension);
    if (name.empty()) {
        ShowMessageBox(DialogText(166), DialogText(152), platform::MB_OK);
        return 0;
    }
    fileName = name;
    return 1;
}
