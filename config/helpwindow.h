// The help window: the program's help file (HTML, beside the executable
// with ".HLP" appended) at its contents, one window for the whole program.
#pragma once

#include <string>

// Opens the window, or brings it forward, at the contents page.
void ShowHelpWindow();
// The help file the window shows.
std::string HelpDocumentPath();
