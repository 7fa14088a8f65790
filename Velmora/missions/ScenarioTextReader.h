// Word-by-word reading of a mission text held whole in memory: the scanf-shaped reads the
// mission blocks use ("%s", "%d", "%lf", quoted texts, lines), each bounded by the terminator.
#pragma once
#include <cstdint>
#include <string>

class ScenarioTextReader {
public:
    // text must stay alive and zero-terminated while the reader is used.
    explicit ScenarioTextReader(const char* text) : m_cursor(text ? text : "") {}

    // False when only white space is left.
    bool HasMore() const;
    // "%s": skips white space and reads a run of other characters (kept up to 255 of them);
    // false, with an empty word, at the end of the text.
    bool Word(std::string& word);
    // " %d": a decimal integer (values outside 32 bits are clamped); false, consuming only white
    // space, when none is there.
    bool Int(int32_t& value);
    // " %lf": a decimal number.
    bool Double(double& value);
    // A double quote after white space, the text up to the next double quote, and that quote.
    // Kept up to maxKeep characters (the rest is read and dropped). False, consuming only white
    // space, when no quote is there; an unterminated quote consumes the rest of the text.
    bool Quoted(std::string& text, size_t maxKeep = 255);
    // Skips blanks and consumes ch when it is next.
    bool Literal(char ch);
    // The characters up to the next line end (at most max - 1, the rest stays for the next read);
    // the line end is consumed, not kept. False at the end of the text.
    bool Line(std::string& line, int max = 256);
    // Consumes the rest of the current line and its line end.
    void SkipLine();
    // Whether the rest of the current line contains text (nothing is consumed).
    bool RestOfLineContains(const char* text) const;

    // A position to come back to.
    const char* Mark() const { return m_cursor; }
    void Reset(const char* mark) { m_cursor = mark; }

private:
    void SkipWhite();
    const char* m_cursor;
};

// The integer part of a number read, held inside 32 bits (NaN gives 0).
int32_t TruncateToInt(double value);
