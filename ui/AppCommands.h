#pragma once
// The application object's own commands that need windows. The main frame passes on every
// command it and the document do not handle.

#include <cstdint>

// True when the command was the application's.
bool OnAppCommand(std::uint32_t nID);
// The about box, modal; the dialog object lives for this one run.
void OnAppAbout();
