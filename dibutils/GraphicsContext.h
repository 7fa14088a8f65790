// The 2D layer that the program registers with the widget toolkit at start-up; the image
// rescaling and the toolkit take it from here.
#pragma once

class GxLayer3Base;

void SetGraphicsContext(GxLayer3Base* layer);
// Null before SetGraphicsContext.
GxLayer3Base* GetGraphicsContext();
