#pragma once
// Layout of the version note every Glimmerdrift binary carries (see cmake/VersionNote.cmake),
// and the reader that finds it in a file on disk.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gd::desktop {

// Four 16-bit parts, most significant first: 2.1.0.1 is {2, 1, 0, 1}.
using FourPartVersion = std::array<std::uint16_t, 4>;

inline constexpr char kVersionNoteOwner[] = "Glimmerdrift";
inline constexpr std::uint32_t kVersionNoteType = 0x4744'0001;

struct VersionNoteDesc {
    FourPartVersion fileVersion;
    FourPartVersion productVersion;
};

// An ELF note as it lies in the section: header, owner name padded to 4 bytes, description.
struct VersionNoteImage {
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[16];
    VersionNoteDesc desc;
};

// Reads the version note from an ELF file. Nothing when the file cannot be read, is not ELF,
// or carries no such note.
std::optional<VersionNoteDesc> ReadVersionNote(const std::string& elfPath);

} // namespace gd::desktop
