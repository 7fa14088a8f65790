// The owned text of the mission records: a zero-terminated copy and its length, empty as null.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer() { Clear(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Replaces the text with a copy; an empty text leaves it null.
    void Set(std::string_view text);
    // Copies the other's text when it has one.
    void CopyFrom(const TextBuffer& other);
    void Clear();

    const char* Text() const { return m_text; }
    int32_t Length() const { return m_length; }
    bool Empty() const { return m_length == 0; }
    std::string_view View() const { return m_text ? std::string_view(m_text, static_cast<size_t>(m_length)) : std::string_view(); }

private:
    char* m_text = nullptr;
    int32_t m_length = 0;
};
