// The demo's screen of text and list controls: a mark-up box, a log box with a line limit, and
// one each of list box, edit boxes, combo box, edit control and drop-down selectors, on a panel
// that prints each command and each link that reaches it.
#pragma once
#include <string>

class BaseWindow;
class Font;

// markup: the mark-up text (empty: a built-in briefing); fontFolder: where its FONT= faces are.
void BuildTextScreen(BaseWindow* root, Font* plain, Font* bold, const std::string& markup, const std::string& fontFolder);
