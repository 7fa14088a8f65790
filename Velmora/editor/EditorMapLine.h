// A straight line on the editor map; the document writes every line in one MAPLINES block.
#pragma once
#include <cstdint>

#include "Velmora/editor/EditorMapObject.h"

class EditorMapLine : public EditorMapObject {
public:
    // Both ends at (x, y) until SetEndpoint.
    EditorMapLine(GridView* map, double x, double y);

    int32_t GetKind() override { return kEditorMapLine; }
    void Draw(GxImage3* target, GridView* view) override;
    bool HitTest(GridView* map, int32_t x, int32_t y) override;

    void SetEndpoint(double x2, double y2);
    double EndX() const { return m_endX; }
    double EndY() const { return m_endY; }

    uint8_t shadow = 1;

private:
    double m_endX, m_endY;
};
