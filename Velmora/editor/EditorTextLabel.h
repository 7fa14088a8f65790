// A coloured text on the editor map, written as a TEXTLABEL block.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/missions/TextBuffer.h"

class Font;

class EditorTextLabel : public EditorMapObject {
public:
    EditorTextLabel(GridView* map, double x, double y, Font* font);

    int32_t GetKind() override { return kEditorTextLabel; }
    void Draw(GxImage3* target, GridView* view) override;
    bool HitTest(GridView* map, int32_t x, int32_t y) override;
    void WriteToMission(std::string& out) override;

    // A null text changes nothing.
    void SetText(const char* text);
    const TextBuffer& Text() const { return m_text; }

    uint32_t colour = 0x0000ff;

private:
    TextBuffer m_text;
    Font* m_font = nullptr;
};
