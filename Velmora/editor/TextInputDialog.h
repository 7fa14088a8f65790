// The editor's text dialog: one of the mission's text blocks, the mission title with its
// difficulty, or a single line the caller asks for.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditBox;
class Scenario;

class TextInputDialog : public FramedDialog {
public:
    enum : int32_t { kIntelligence = 0, kDescription = 1, kTasking = 2, kTitle = 3, kLine = 4 };
    enum : int32_t { kTextBox = 200, kDifficultyBox = 501 };
    static constexpr int32_t kTitleLength = 20;
    static constexpr size_t kLineLength = 256;

    // The mission's blocks are those of document (modes 0-3); line is what mode 4 starts with.
    TextInputDialog(BaseWindow* owner, Scenario* document, const char* title, int32_t mode, const char* line = "");

    // Modes 0-3 store the text (and in mode 3 the difficulty chosen); mode 4 refuses an empty line
    // (1310) and keeps at most 256 characters of it in line.
    int32_t Validate() override;

    std::string line;

private:
    EditorMenuBarLock m_lock;
    Scenario* m_document;
    int32_t m_mode;
    EditBox* m_text = nullptr;
    ComboBox* m_difficulty = nullptr;
};
