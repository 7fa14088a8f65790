// The container's message logs.
#include "Velmora/command/MessageLog.h"

#include "Pravel/TextBox.h"
#include "Velmora/shell/TextLookup.h"

// Passes coloured lines to a text box that holds all the text; without a box, writes are dropped
// and reads return zero or "".
void MessageLog::AddLine(uint32_t colour, const char* text)
{
    if (!text || !m_box)
        return;
    m_box->AppendText(text, colour, 1);
    m_box->ScrollToEnd();
    newLines = true;
}

void MessageLog::AddFormatted(uint32_t colour, int32_t textId, const char* argument)
{
    char line[256];
    // If formatting fails, the emptied line still goes to AddLine, which appends it and sets
    // newLines.
    if (!FormatText(line, sizeof line, textId, "s", argument ? argument : ""))
        line[0] = 0;
    AddLine(colour, line);
}

void MessageLog::Clear()
{
    if (m_box)
        m_box->Clear();
    // Reset even when there is no box.
    newLines = false;
}

int32_t MessageLog::LineCount() const { return m_box ? m_box->GetRawLineCount() : 0; }
const char* MessageLog::Line(int32_t i) const { return m_box ? m_box->GetRawLine(i) : ""; }
uint32_t MessageLog::LineColour(int32_t i) const { return m_box ? m_box->GetRawLineColor(i) : 0; }
