// One set of reading calls over either an open text file or a zero-terminated text in memory, so
// that one tokenizer serves script files, script texts and mission files.
// A text source is the pair (file, cursor): a cursor, when given, wins over the file.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Scans with a format that has exactly one conversion into out and answers the scan's result
// (with a file and no cursor, fscanf's own, including EOF). A memory cursor moves past what the
// scan consumed; a scan that fails before its end leaves it where it was. Answers 0 with neither
// source, or when the cursor is at the terminator. String conversions in the format must carry
// a width that fits out.
int TextSourceScan(std::FILE* file, const char** cursor, const char* format, void* out);

// Reads the rest of the current line into buffer, always terminated: at most max - 1 characters.
// A line longer than the buffer leaves the source inside it. With a file this is fgets, newline
// stored, and answers its result; with a cursor the newline is consumed but not stored, and the
// answer is the new cursor position, or null when the cursor was already at the terminator (as
// fgets answers at the end). Null with neither source or max <= 0.
const char* TextSourceReadLine(char* buffer, int max, std::FILE* file, const char** cursor);

// False when the file has hit its end in a read, or when only white space remains before the
// cursor's terminator; true otherwise.
bool TextSourceHasMore(std::FILE* file, const char** cursor);

// Consumes the rest of the current line, whatever its length, and its newline.
void TextSourceSkipLine(std::FILE* file, const char** cursor);

enum class TextTokenResult {
    Token,        // a token (or literal) was read
    End,          // only white space was left
    TooLong,      // longer than the limit: consumed whole, nothing kept
    Unterminated, // a quoted literal whose closing quote never came
    EmptyQuotes,  // a pair of double quotes with nothing between them (both consumed)
    NotQuoted,    // no literal here; nothing but white space was consumed
};

// Skips white space and reads a maximal run of non-white-space characters of at most maxLength.
TextTokenResult TextSourceReadToken(std::FILE* file, const char** cursor, std::string& token, size_t maxLength);

// Skips white space; when the next character is a double quote, reads the text up to the closing
// double quote (newlines included, no escapes) and consumes it. Otherwise consumes nothing more
// and answers NotQuoted.
TextTokenResult TextSourceReadQuoted(std::FILE* file, const char** cursor, std::string& text, size_t maxLength);
