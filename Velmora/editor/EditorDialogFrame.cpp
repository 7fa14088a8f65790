// The editor dialog frame.
#include "Velmora/editor/EditorDialogFrame.h"

#include <set>

#include "Pravel/ControlBitmap.h"
#include "Pravel/FramedDialog.h"
#include "Pravel/SimpleButton.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

namespace {

// Dresses editor dialogs with a frame and buttons and supplies their texts and refusal boxes. Each
// lookup through EditorText leaves its id in one function-local set, which EditorTextsAsked copies
// out in ascending order. The two functions that name bitmaps first open an ArchiveScope on the
// editor's archive, which ends when they return.
std::set<int32_t>& AskedTexts()
{
    static std::set<int32_t> asked;
    return asked;
}

} // namespace

std::vector<int32_t> EditorTextsAsked() { return {AskedTexts().begin(), AskedTexts().end()}; }

const char* EditorText(int32_t id)
{
    // Recorded before the lookup, so an id the catalog lacks still reaches the tools.
    AskedTexts().insert(id);
    const char* t = GetText(id);
    return t ? t : "";
}

void AddEditorDialogButtons(FramedDialog* dialog, int32_t width, int32_t height)
{
    ArchiveScope editor("missioneditor");
    int32_t bw = 0, bh = 0;
    if (!GetControlBitmapSize("GEN_DLG_CANCEL_LG.BMP", &bw, &bh))
        return;
    // Two looks stacked in the strip, one pixel between them.
    const int32_t buttonHeight = (bh - 1) / 2;
    // Cancel's bitmap size places both buttons: a strip 90 by 61 gives a height of 30, so in a 400
    // by 300 dialog OK lands at 280, 250 and Cancel at 20, 250.
    auto* ok = new SimpleButton(dialog, 3, width - bw - 30, height - buttonHeight - 20, "GEN_DLG_OK_LG.BMP", 2, SimpleButton::kPush);
    auto* cancel = new SimpleButton(dialog, 4, 20, height - buttonHeight - 20, "GEN_DLG_CANCEL_LG.BMP", 2, SimpleButton::kPush);
    ok->loadMemObjects();
    cancel->loadMemObjects();
}

void ApplyEditorDialogFrame(FramedDialog* dialog)
{
    ArchiveScope editor("missioneditor");
    dialog->SetBackground("DI_MIDMID.bmp");
    dialog->SetFrameBitmaps("DI_UPLFT.bmp", "DI_UPRT.bmp", "DI_BTMLFT.bmp", "DI_BTMRT.bmp", "DI_UPMID.bmp", "DI_BTMMID.bmp", "DI_MIDLFT.bmp",
                            "DI_MIDRT.bmp");
}

void EditorDialogBox(int32_t textId)
{
    if (EditorDocument* document = GetEditorDocument()) {
        document->ShowMessage(textId, 359, kEditorIconError);
        return;
    }
    ShowMessageBox(EditorText(textId), EditorText(359), platform::MB_OK | platform::MB_ICONERROR);
}
