#pragma once
// The HTML help viewer, reached through one call: no owner window, the help file, a command
// and its data. The viewer itself lives in a library of its own (libglimmerdrift-helpviewer.so,
// it needs widgets), loaded on the first call; its C entry point has the same shape as
// HtmlHelpW below.

#include <cstdint>

namespace gd::desktop {

// Commands of the viewer.
enum : std::uint32_t {
    HH_DISPLAY_TOPIC = 0, // data: page name (UTF-16) inside the file, or 0 for the default page
    HH_DISPLAY_TOC = 1, // contents tab
    HH_DISPLAY_INDEX = 2, // index tab
    HH_DISPLAY_SEARCH = 3, // search tab; data: a HelpSearchRecord
    HH_DISPLAY_TEXT_POPUP = 14, // data: a HelpPopupRecord
    HH_HELP_CONTEXT = 15, // data: a context number the file maps to a page
};

struct HelpPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct HelpMargins {
    std::int32_t left = -1;
    std::int32_t top = -1;
    std::int32_t right = -1;
    std::int32_t bottom = -1;
};

// A text popup. The size field carries the 32-bit record size callers have always given (52);
// the viewer checks only that it is non-zero.
struct HelpPopupRecord {
    std::uint32_t size = 52;
    void* module = nullptr; // where idString lives; we always pass the text itself
    std::uint32_t idString = 0;
    const char16_t* text = nullptr; // NUL-terminated
    HelpPoint position; // screen point the popup is placed at
    std::int32_t foreground = -1; // colours as 0x00BBGGRR; -1 is the system's
    std::int32_t background = -1;
    HelpMargins margins; // -1 is the default margin
    const char16_t* font = nullptr; // "face, points" or null
};

// A full-text search request: everything zero opens the search tab empty.
struct HelpSearchRecord {
    std::uint32_t size = 32;
    std::int32_t unicodeStrings = 0;
    const char16_t* query = nullptr;
    std::int32_t proximity = 0;
    std::int32_t stemmedSearch = 0;
    std::int32_t titleOnly = 0;
    std::int32_t execute = 0;
    const char16_t* window = nullptr;
};

// Returns the viewer window (or popup), or null; then HtmlHelpLastError says why: ENOENT for
// a missing help file (or viewer library), EINVAL for a file that is not a help file or a
// page it lacks, EPERM when the process has no widget application.
void* HtmlHelpW(void* owner, const char16_t* file, std::uint32_t command, std::uintptr_t data);
std::uint32_t HtmlHelpLastError();

} // namespace gd::desktop
