// The owned text of the mission records.
#include "Velmora/missions/TextBuffer.h"

#include <cstring>
#include <new>

void TextBuffer::Set(std::string_view text)
{
    Clear();
    // A mission file is at most 16 MiB, so every text fits a 32-bit length.
    if (text.empty() || text.size() > INT32_MAX - 1)
        return;
    m_text = new (std::nothrow) char[text.size() + 1];
    if (!m_text)
        return;
    std::memcpy(m_text, text.data(), text.size());
    m_text[text.size()] = '\0';
    m_length = static_cast<int32_t>(text.size());
}

void TextBuffer::CopyFrom(const TextBuffer& other)
{
    if (&other != this && other.m_length != 0)
        Set(other.View());
}

void TextBuffer::Clear()
{
    delete[] m_text;
    m_text = nullptr;
    m_length = 0;
}
