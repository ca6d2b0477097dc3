// SPDX-License-Identifier: MIT
#pragma once

// Floor plans: PNG and JPEG files read into RGB pixels, whatever their kind (grey, palette,
// alpha, 16 bits per channel, interlaced; greyscale, colour or CMYK JPEG).

#include <cstdint>
#include <span>
#include <string>

#include "app/image/rgb_image.h"

namespace airplot {

// The largest plan on either side: an 8192 x 8192 plan is 201 MB of pixels.
inline constexpr int floor_plan_max_side = 8192;

struct FloorPlanLimits {
    int max_side = floor_plan_max_side;
    // Rows of room reserved below the picture, so that what is drawn under it (the map's
    // legend) does not copy the plan to grow.
    int spare_rows = 0;
};

// Decodes the PNG or JPEG in `bytes` (told by its first bytes, not by a name) into `plan`:
// 8 bits per channel, transparency composed over white. On false `plan` is empty and `error`
// reads "cannot read floor plan NAME: reason", or "floor plan NAME is W x H; at most
// 8192 x 8192" (the limit's figures) for a picture above the limit, which is refused before
// its pixels are read.
bool decode_floor_plan(std::span<const std::uint8_t> bytes, const std::string& name, RgbImage& plan,
                       std::string& error, const FloorPlanLimits& limits = {});

// The same for the file at `path`, read as a stream (a FIFO or /dev/stdin too) without being
// held in memory; a directory, a block device or a socket cannot be read.
bool read_floor_plan(const std::string& path, RgbImage& plan, std::string& error,
                     const FloorPlanLimits& limits = {});

}  // namespace airplot
