// The demo's screen of dialogs, pop-up panels and menus: buttons open a message box, a framed
// dialog that refuses its first OK, a button panel, a context menu, the orders menu panel, a
// progress dialog and a text panel over a log box; a menu bar runs along the top. It prints each command that reaches its panel
// ("command ID VALUE"), each answer of a modal dialog ("modal ID RESULT") and each change of the
// progress bar ("progress PERCENT").
#pragma once

class BaseWindow;
class Font;

// Built on the root from the sample archive "shared" (selected by the caller).
void BuildDialogScreen(BaseWindow* root, Font* plain, Font* bold);
