// The size of a message box and the lines of its text, from the widths its font gives.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The width in pixels of the first length characters of a text, on one line.
using TextWidthFunction = std::function<int32_t(const char* text, int32_t length)>;

struct MessageBoxLayout {
    int32_t width = 0, height = 0; // 0 without a caption or a text
    std::vector<std::string> lines;
};

// Breaks the text at line feeds and every piece wider than 420 pixels at its last space that
// keeps it narrower, or else after its last character that does.
std::vector<std::string> SplitMessageText(const std::string& text, const TextWidthFunction& width);
MessageBoxLayout LayOutMessageBox(const std::string& caption, const std::string& text, int32_t lineHeight, const TextWidthFunction& width);
