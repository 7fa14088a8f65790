// A dialog drawn with a nine-piece frame of bitmaps from the archive "shared", with OK and
// Cancel buttons from a button strip and the keys Enter, Space and Escape.
#pragma once
#include <cstdint>

#include "Pravel/DialogWindow.h"

class SimpleButton;
class StaticText;

// Set by the in-game container: dialog buttons then show the pointer "hand.bmp".
extern int16_t DialogHandCursor;

class FramedDialog : public DialogWindow {
public:
    enum Piece : int32_t { kUpperLeft, kUpperRight, kLowerLeft, kLowerRight, kUpperMiddle, kLowerMiddle, kMiddleLeft, kMiddleRight, kPieceCount };

    FramedDialog(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    // Centred on the screen.
    FramedDialog(BaseWindow* owner, int32_t grab, int32_t id, int32_t w, int32_t h);
    ~FramedDialog() override;

    void DrawBody(GxImage3* surface) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void OnValidateFailed() override;
    // Dialogs with the default buttons load their strips from the archive "shared".
    void loadMemObjects() override;

    // The default tile and frame pieces, loaded with the archive "shared" selected.
    void UseDefaultFrame();
    // Loads the eight pieces through the layer from the current archive.
    void SetFrameBitmaps(const char* upperLeft, const char* upperRight, const char* lowerLeft, const char* lowerRight, const char* upperMiddle,
                         const char* lowerMiddle, const char* middleLeft, const char* middleRight);
    // The class defaults, for the whole program (names of up to 255 characters; longer ones are cut).
    static void SetDefaultFrameNames(const char* upperLeft, const char* upperMiddle, const char* upperRight, const char* lowerLeft,
                                     const char* lowerMiddle, const char* lowerRight, const char* middleLeft, const char* middleRight,
                                     const char* middleTile);
    static void SetDefaultButtonNames(const char* okStrip, const char* cancelStrip);
    // The strips of a question's Yes and No, which answer as OK and Cancel do.
    static void SetDefaultYesNoNames(const char* yesStrip, const char* noStrip);
    static const char* DefaultFrameName(int32_t piece);
    static const char* DefaultTileName();
    static const char* DefaultOkStripName();
    static const char* DefaultCancelStripName();
    static const char* DefaultYesStripName();
    static const char* DefaultNoStripName();

    // OK (id 3) at the lower right and Cancel (id 4) at the lower left, from the default strips
    // of two frames in the archive "shared". The captions are not shown (the strips carry their
    // words), so the label outs are set to null.
    void CreateOkCancelButtons(BaseWindow* buttonParent, StaticText** okLabel, SimpleButton** ok, StaticText** cancelLabel,
                               SimpleButton** cancel, const char* okCaption, const char* cancelCaption);
    // Yes (id 3) where OK stands and No (id 4) where Cancel stands, from the Yes and No strips.
    void CreateYesNoButtons(BaseWindow* buttonParent);
    // One OK button centred at the bottom.
    void CreateOkButton(BaseWindow* buttonParent, StaticText** okLabel, SimpleButton** ok, const char* okCaption);

    GxImage3* frame[kPieceCount] = {};
    int32_t keySeen = 0;

    int32_t sharedButtons = 0;

protected:
    void FreeFrame();
    // centre: x = w / 2 - width / 2; otherwise ids 3 and 4 take their corners.
    SimpleButton* MakeButton(BaseWindow* buttonParent, int32_t buttonId, const char* strip, bool centre);
};
