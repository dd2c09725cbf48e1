#include "GlimmerdriftApp.h"

// Language libraries plug in here; until one is chosen and loaded, start-up goes on without.
bool CGlimmerdriftApp::InitUILanguage() { return true; }
