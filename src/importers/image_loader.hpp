#pragma once
// Images of the MTL maps, decoded by stb_image: BMP, GIF (first frame), JPEG
// and PNG, to packed ARGB words row by row from the top-left, not
// premultiplied; `smooth` and `preserveRatio` stay false. A file that is
// missing, not a regular file, undecodable or larger than kMaxSide pixels on
// a side (refused from its header, before decoding) gives the 0 × 0 image
// and one warning line through the report sink; loading never fails.

#include <cstdint>
#include <memory>
#include <string_view>

#include "importers/scene_model.hpp"

namespace vaxo::importers {

inline constexpr std::uint32_t kMaxImageSide = 16384;

// The image that a URL text names (see resource_url.hpp).
std::shared_ptr<const Image> loadImage(std::string_view url);
// The same over bytes already in memory; `name` only labels warnings. A
// smaller `maxSide` bounds the work (the fuzz target's).
std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name,
                                         std::uint32_t maxSide = kMaxImageSide);

}  // namespace vaxo::importers
