// Controls of the front end's screens whose scroll bars and drop buttons come from the archive
// "shared", whatever archive the screen itself selected for its own bitmaps.
#pragma once
#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/TextBox.h"

class SharedSkinTextBox : public TextBox {
public:
    using TextBox::TextBox;
    void loadMemObjects() override
    {
        ArchiveScope shared("shared");
        TextBox::loadMemObjects();
    }
};

class SharedSkinComboBox : public ComboBox {
public:
    using ComboBox::ComboBox;
    void loadMemObjects() override
    {
        ArchiveScope shared("shared");
        ComboBox::loadMemObjects();
    }
};
