// One of the container's three message logs (crew, radio, chat): the text box it writes into and
// whether lines came in that the player has not looked at yet.
#pragma once
#include <cstdint>

class TextBox;

class MessageLog {
public:
    explicit MessageLog(TextBox* box) : m_box(box) {}

    // Ignored for a null text; plain text (a peer's chat line names no fonts or links).
    void AddLine(uint32_t colour, const char* text);
    void AddWhiteLine(const char* text) { AddLine(0xFFFFFF, text); }
    // A main text formatted with one "%s" argument, bounded to 256 bytes.
    void AddFormatted(uint32_t colour, int32_t textId, const char* argument);
    void Clear();

    TextBox* Box() const { return m_box; }
    int32_t LineCount() const;
    const char* Line(int32_t i) const;
    uint32_t LineColour(int32_t i) const;

    bool newLines = false;
    double lastVoiceTime = -1e300; // the radio log's last spoken message, game seconds

private:
    TextBox* m_box;
};
