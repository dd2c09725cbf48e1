#pragma once
// Format codes of capture file names and what the picture codec can do with them.

#include "Picture.h"

#include <cstdint>

namespace gd::store {

// The codec's type for a format code; Unknown for the codes it has no coder for.
gd::codec::ImageType ImageTypeOfFormat(int formatCode);

// String-table ids of the save formats' extension and description texts, by format index.
std::uint32_t ExtensionTextId(int formatIndex);
std::uint32_t DescriptionTextId(int formatIndex);

} // namespace gd::store
