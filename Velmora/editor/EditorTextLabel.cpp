// Text labels: drawing, picking and the TEXTLABEL block.
#include "Velmora/editor/EditorTextLabel.h"

#include "Pravel/Font.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/ScenarioWriter.h"

EditorTextLabel::EditorTextLabel(GridView* view, double x, double y, Font* font) : EditorMapObject(view, x, y), m_font(font) {}

void EditorTextLabel::SetText(const char* text)
{
    if (text)
        m_text.Set(text);
}

void EditorTextLabel::Draw(GxImage3* target, GridView*)
{
    int32_t x = 0, y = 0;
    // Without a layer, or when the position yields no pixel, nothing is drawn, the text included.
    if (!layer || !GetPixel(&x, &y))
        return;
    layer->PushDrawState();
    // Red sits in the low byte, so a selected label gets a red square while its text keeps its own
    // colour.
    layer->SetColor(selected ? 0x0000ff : colour);
    layer->FillRectangle(target, x - 4, y - 4, x + 4, y + 4);
    layer->PopDrawState();
    if (m_font && !m_text.Empty()) {
        // The label does not own the font, so the previous colour is put back for whoever draws
        // with it next.
        const uint32_t old = m_font->SetColor(colour);
        m_font->DrawText(target, x, y, m_text.Text(), m_text.Length());
        m_font->SetColor(old);
    }
}

bool EditorTextLabel::HitTest(GridView*, int32_t x, int32_t y)
{
    int32_t cx = 0, cy = 0;
    if (!IsVisible() || !GetPixel(&cx, &cy))
        return false;
    // The right and lower edges are excluded, which makes the square exactly 8 pixels wide: cx - 4
    // to cx + 3.
    return cx - 4 <= x && x < cx + 4 && cy - 4 <= y && y < cy + 4;
}

void EditorTextLabel::WriteToMission(std::string& out)
{
    ScenarioTextLabel record;
    GetMetres(&record.x, &record.y);
    record.text.CopyFrom(m_text);
    record.colour = colour;
    ScenarioWriter::WriteTextLabel(out, record);
}
