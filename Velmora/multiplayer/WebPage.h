// Web pages opened in the desktop's browser.
#pragma once
#include <string>

// Whether an address may be handed to the browser: http or https, printable, no spaces.
bool IsWebAddress(const std::string& address);
// Starts "xdg-open" on the address and leaves it to run; false when the address is not a web
// address or the program does not start. The address is one argument, never a shell's text.
bool LaunchWebBrowser(const std::string& address);
