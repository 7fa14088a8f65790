// Framed dialogs: the nine-piece frame, the class defaults and the dialog keys.
#include "Pravel/FramedDialog.h"

#include <algorithm>
#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"

// Draws a dialog's background and border from bitmaps, creates its answer buttons and turns keys
// into answers. The bitmap names sit in one program-wide table that is read when a frame is loaded
// or a button is made, so the static setters belong before that point. UseDefaultFrame feeds the
// table to SetFrameBitmaps, and DrawBody paints the images it loaded; the button creators share
// MakeButton, which derives the button size from the strip. A key press changes the matching
// button's state and the release sends the command, with keySeen linking the two.
int16_t DialogHandCursor = 0;

namespace {

constexpr size_t kNameSize = 256;
// By piece, then the tile and the button strips: OK, Cancel, Yes and No.
char g_names[FramedDialog::kPieceCount + 5][kNameSize] = {
    "DI_UPLFT.bmp", "DI_UPRT.bmp", "DI_BTMLFT.bmp", "DI_BTMRT.bmp", "DI_UPMID.bmp", "DI_BTMMID.bmp",
    "DI_MIDLFT.bmp", "DI_MIDRT.bmp", "DI_MIDMID.bmp", "DI_BTNS.bmp", "DI_BTNS.bmp", "DI_BTNS.bmp", "DI_BTNS.bmp",
};
constexpr int32_t kTileSlot = FramedDialog::kPieceCount, kOkSlot = kTileSlot + 1, kCancelSlot = kTileSlot + 2,
                  kYesSlot = kTileSlot + 3, kNoSlot = kTileSlot + 4;

// A null name keeps the current entry, so a caller can replace some of the names and leave the
// rest.
void SetName(int32_t slot, const char* name)
{
    if (!name)
        return;
    // strncpy writes no terminator when it cuts a name, hence the explicit zero: of a
    // 300-character name the first 255 survive.
    std::strncpy(g_names[slot], name, kNameSize - 1);
    g_names[slot][kNameSize - 1] = 0;
}

// A free function because the constructor needs the result before its base class exists. On a
// screen 1024 wide, a width of 301 gives 512 - 150 = 362; a dialog wider than the screen gets a
// negative position.
int32_t CentredX(int32_t w)
{
    int32_t sw = 0;
    GetScreenSize(&sw, nullptr);
    return sw / 2 - w / 2;
}

int32_t CentredY(int32_t h)
{
    int32_t sh = 0;
    GetScreenSize(nullptr, &sh);
    return sh / 2 - h / 2;
}

// A missing piece counts as size zero, so in DrawBody the neighbouring edges run on to the
// dialog's border.
int32_t Width(const GxImage3* image) { return image ? image->width : 0; }
int32_t Height(const GxImage3* image) { return image ? image->height : 0; }

bool IsOkKey(int32_t key) { return key == 13 || key == 32; }

} // namespace

FramedDialog::FramedDialog(BaseWindow* owner, int32_t grabInput, int32_t dialogId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : DialogWindow(owner, grabInput, dialogId, px, py, pw, ph)
{
}

FramedDialog::FramedDialog(BaseWindow* owner, int32_t grabInput, int32_t dialogId, int32_t pw, int32_t ph)
    : DialogWindow(owner, grabInput, dialogId, CentredX(pw), CentredY(ph), pw, ph)
{
}

FramedDialog::~FramedDialog() { FreeFrame(); }

// Clearing the pointers lets SetFrameBitmaps and the destructor both call this without freeing an
// image twice. With no layer the pointers are just dropped.
void FramedDialog::FreeFrame()
{
    for (GxImage3*& piece : frame) {
        if (piece && layer)
            layer->FreeImage(piece);
        piece = nullptr;
    }
}

void FramedDialog::UseDefaultFrame()
{
    ArchiveScope shared("shared");
    SetBackground(g_names[kTileSlot]);
    SetFrameBitmaps(g_names[kUpperLeft], g_names[kUpperRight], g_names[kLowerLeft], g_names[kLowerRight], g_names[kUpperMiddle],
                    g_names[kLowerMiddle], g_names[kMiddleLeft], g_names[kMiddleRight]);
}

void FramedDialog::loadMemObjects()
{
    // MakeButton sets this flag, so a dialog without default buttons loads from whichever archive
    // its caller has selected.
    if (!sharedButtons) {
        DialogWindow::loadMemObjects();
        return;
    }
    ArchiveScope shared("shared");
    DialogWindow::loadMemObjects();
}

SimpleButton* FramedDialog::MakeButton(BaseWindow* buttonParent, int32_t buttonId, const char* strip, bool centre)
{
    sharedButtons = 1;
    int32_t stripW = 0, stripH = 0;
    {
        ArchiveScope shared("shared");
        GetControlBitmapSize(strip, &stripW, &stripH);
    }
    // Two frames with one separator row between them.
    const int32_t bw = stripW, bh = std::max(0, (stripH - 1) / 2);
    // In a dialog 400 wide with a strip 80 wide, OK lands at 300, a centred button at 160, and any
    // other id at 20.
    const int32_t bx = centre ? w / 2 - bw / 2 : buttonId == kDialogOK ? w - bw - 20 : 20;
    // A strip 61 rows high gives buttons of 30 rows, placed ten pixels above the bottom. The
    // position comes from this dialog's w and h even when buttonParent is another window.
    auto* button = new SimpleButton(buttonParent ? buttonParent : this, buttonId, bx, h - bh - 10, bw, bh, strip, 2, SimpleButton::kPush);
    if (DialogHandCursor)
        button->SetCursorBitmap("hand.bmp");
    // A button added to a dialog already on screen has to be shown here, with the archive selected
    // again because the scope above has ended.
    if (visible) {
        ArchiveScope shared("shared");
        button->Show();
    }
    return button;
}

void FramedDialog::CreateOkCancelButtons(BaseWindow* buttonParent, StaticText** okLabel, SimpleButton** ok, StaticText** cancelLabel,
                                         SimpleButton** cancel, const char*, const char*)
{
    SimpleButton* made = MakeButton(buttonParent, kDialogOK, g_names[kOkSlot], false);
    if (ok)
        *ok = made;
    made = MakeButton(buttonParent, kDialogCancel, g_names[kCancelSlot], false);
    if (cancel)
        *cancel = made;
    if (okLabel)
        *okLabel = nullptr;
    if (cancelLabel)
        *cancelLabel = nullptr;
}

// Reusing the OK and Cancel ids keeps the key handling unchanged: Enter and Space answer Yes,
// Escape answers No.
void FramedDialog::CreateYesNoButtons(BaseWindow* buttonParent)
{
    MakeButton(buttonParent, kDialogOK, g_names[kYesSlot], false);
    MakeButton(buttonParent, kDialogCancel, g_names[kNoSlot], false);
}

void FramedDialog::CreateOkButton(BaseWindow* buttonParent, StaticText** okLabel, SimpleButton** ok, const char*)
{
    SimpleButton* made = MakeButton(buttonParent, kDialogOK, g_names[kOkSlot], true);
    if (ok)
        *ok = made;
    if (okLabel)
        *okLabel = nullptr;
}

void FramedDialog::SetFrameBitmaps(const char* upperLeft, const char* upperRight, const char* lowerLeft, const char* lowerRight,
                                   const char* upperMiddle, const char* lowerMiddle, const char* middleLeft, const char* middleRight)
{
    // The old images go first, since the loop below overwrites the pointers needed to free them.
    FreeFrame();
    if (!layer)
        return;
    const char* names[kPieceCount] = {upperLeft, upperRight, lowerLeft, lowerRight, upperMiddle, lowerMiddle, middleLeft, middleRight};
    // A null name leaves that piece empty rather than keeping the previous image.
    for (int32_t i = 0; i < kPieceCount; ++i)
        frame[i] = names[i] ? layer->LoadImage(names[i], 1, nullptr) : nullptr;
}

// The names run row by row here, while SetFrameBitmaps takes the four corners first. As they are
// all plain strings, the compiler won't notice a swapped order.
void FramedDialog::SetDefaultFrameNames(const char* upperLeft, const char* upperMiddle, const char* upperRight, const char* lowerLeft,
                                        const char* lowerMiddle, const char* lowerRight, const char* middleLeft, const char* middleRight,
                                        const char* middleTile)
{
    SetName(kUpperLeft, upperLeft);
    SetName(kUpperMiddle, upperMiddle);
    SetName(kUpperRight, upperRight);
    SetName(kLowerLeft, lowerLeft);
    SetName(kLowerMiddle, lowerMiddle);
    SetName(kLowerRight, lowerRight);
    SetName(kMiddleLeft, middleLeft);
    SetName(kMiddleRight, middleRight);
    SetName(kTileSlot, middleTile);
}

void FramedDialog::SetDefaultButtonNames(const char* okStrip, const char* cancelStrip)
{
    SetName(kOkSlot, okStrip);
    SetName(kCancelSlot, cancelStrip);
}

void FramedDialog::SetDefaultYesNoNames(const char* yesStrip, const char* noStrip)
{
    SetName(kYesSlot, yesStrip);
    SetName(kNoSlot, noStrip);
}

// The check keeps an index such as kPieceCount from returning the tile's name, which sits right
// behind the pieces.
const char* FramedDialog::DefaultFrameName(int32_t piece) { return piece >= 0 && piece < kPieceCount ? g_names[piece] : ""; }
// This and the getters below return pointers into the table itself, so a later setter changes the
// text behind them.
const char* FramedDialog::DefaultTileName() { return g_names[kTileSlot]; }
const char* FramedDialog::DefaultOkStripName() { return g_names[kOkSlot]; }
const char* FramedDialog::DefaultCancelStripName() { return g_names[kCancelSlot]; }
const char* FramedDialog::DefaultYesStripName() { return g_names[kYesSlot]; }
const char* FramedDialog::DefaultNoStripName() { return g_names[kNoSlot]; }

void FramedDialog::DrawBody(GxImage3* target)
{
    // The tile goes down first so that the frame pieces paint over its rim.
    if (tile)
        TileBitmap(target, tile, 2, 2, w - 4, h - 4, 0, 10);
    if (!layer)
        return;
    auto corner = [&](Piece piece, int32_t dx, int32_t dy) {
        if (frame[piece])
            layer->DrawImageTo(frame[piece], 0, 0, target, dx, dy, true);
    };
    auto edge = [&](Piece piece, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        TileBitmap(target, frame[piece], left, top, right, bottom, 0, 10);
    };
    GxImage3* const* f = frame;
    corner(kUpperLeft, 0, 0);
    // Edges fill the gap between their corners: with w = 300, a left corner 16 wide and a right
    // one 20 wide, the top edge spans 16 to 280.
    edge(kUpperMiddle, Width(f[kUpperLeft]), 0, w - Width(f[kUpperRight]), Height(f[kUpperMiddle]));
    corner(kUpperRight, w - Width(f[kUpperRight]), 0);
    edge(kMiddleLeft, 0, Height(f[kUpperLeft]), Width(f[kMiddleLeft]), h - Height(f[kLowerLeft]));
    corner(kLowerLeft, 0, h - Height(f[kLowerLeft]));
    edge(kLowerMiddle, Width(f[kLowerLeft]), h - Height(f[kLowerMiddle]), w - Width(f[kLowerRight]), h);
    corner(kLowerRight, w - Width(f[kLowerRight]), h - Height(f[kLowerRight]));
    edge(kMiddleRight, w - Width(f[kMiddleRight]), Height(f[kUpperRight]), w, h - Height(f[kLowerRight]));
}

int32_t FramedDialog::WMKeyDown(int32_t key, intptr_t)
{
    // Set for unhandled keys too; it records that a press arrived here, which WMKeyUp requires.
    keySeen = 1;
    int32_t target = 0;
    if (IsOkKey(key))
        target = kDialogOK;
    else if (key == 27)
        target = kDialogCancel;
    else
        return 0;
    // Children are tested by type because the list holds windows that need not be widgets. Only
    // direct children are searched, so a button under another buttonParent keeps its state.
    for (size_t i = 0; i < children.Count(); ++i)
        if (auto* button = dynamic_cast<BaseWidget*>(children.At(i)); button && button->id == target)
            button->SetState(1);
    return 1;
}

int32_t FramedDialog::WMKeyUp(int32_t key, intptr_t)
{
    // A release without a press seen here, such as Enter pressed in another window before this
    // dialog took the keys, must not answer the dialog.
    if (!keySeen)
        return 0;
    if (IsOkKey(key) || key == 27) {
        // A stale press must not close the dialog the next time it is shown.
        keySeen = 0;
        // The command may close the dialog, so keySeen is cleared before it and no member is
        // touched after it.
        SendWindowCommand(this, IsOkKey(key) ? kDialogOK : kDialogCancel, 0);
        return 1;
    }
    keySeen = 0;
    return 0;
}

void FramedDialog::OnValidateFailed()
{
    // Replaces the state 1 that WMKeyDown gave the OK button, as the dialog stays open after a
    // failed validation.
    if (auto* ok = dynamic_cast<BaseWidget*>(FindChildById(kDialogOK)))
        ok->SetState(2);
}
