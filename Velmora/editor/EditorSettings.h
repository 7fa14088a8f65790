// The editor's settings file "editor.ini" of the install root: the recent missions, newest first,
// and the full-options flag.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct EditorSettings {
    static constexpr size_t kMaxRecent = 5;
    // Names longer than a path's 260 bytes are refused.
    static constexpr size_t kMaxNameLength = 259;

    std::vector<std::string> recent;
    bool fullOptions = false;

    // Words of the file: "[FILE]" and a quoted name, "[FULLOPTIONS]" and a number; a word
    // beginning with ';' ends its line; any other word is reported and passed over.
    void Read(std::string_view text);
    // The file's text; empty when there is no recent file.
    std::string Write() const;
    // A new name goes first (or last, as the file lists them); one already listed, one that is not
    // a bare file name, or one with a double quote (the file could not hold it) changes nothing;
    // the oldest past five goes. False when nothing changed.
    bool AddRecent(const std::string& name, bool atEnd);
    // Entry n becomes the newest.
    void MoveToFront(size_t n);
};

// False when the file is missing or unreadable (the settings stay as they were).
bool ReadEditorSettings(const std::string& path, EditorSettings& settings);
// Writes nothing, leaving the file as it was, when the list is empty.
bool WriteEditorSettings(const std::string& path, const EditorSettings& settings);
