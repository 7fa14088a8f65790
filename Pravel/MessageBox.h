// The toolkit's message box: a framed dialog that sizes itself to a caption and a text and
// offers OK, OK and Cancel, or Yes and No (answers 3 and 4).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"

class MessageBox : public FramedDialog {
public:
    // Button sets: bit 0 OK and Cancel, else bit 2 Yes and No, else one OK.
    enum : int32_t { kOkCancel = 1, kYesNo = 4 };

    // The box keeps copies of caption and text, and the last pointer without using it.
    MessageBox(BaseWindow* owner, int32_t grab, int32_t id, int32_t buttonSet, int32_t spare, const char* caption, const char* text,
               uint32_t captionColour, void* kept);

    void DrawBody(GxImage3* surface) override;

    // Every button of the box gets the streamed click sound.
    void SetClickSound(const char* name);
    // The box never makes button labels (the strips carry the words): these change nothing.
    void SetOkText(const char*) {}
    void SetCancelText(const char*) {}
    void SetYesText(const char*) {}
    void SetNoText(const char*) {}

    int32_t buttonSet = 0;
    std::string caption, text;
    std::vector<std::string> lines;
    StaticText* captionLabel = nullptr;
    std::vector<StaticText*> lineLabels;
    int32_t lineHeight = 20;
    int32_t averageCharWidth = 12;
    uint32_t captionColour = 0;
    void* kept = nullptr;
};
