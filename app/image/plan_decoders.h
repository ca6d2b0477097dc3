// SPDX-License-Identifier: MIT
#pragma once

// The two decoders behind floor_plan.h, each reading from a PlanInput.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "app/image/floor_plan.h"
#include "app/image/rgb_image.h"

namespace airplot {

// The bytes of a plan: those already read to tell its kind, then the rest of a stream.
struct PlanInput {
    std::span<const std::uint8_t> head;
    std::FILE* rest = nullptr;  // none: `head` is all of it
    int error = 0;              // errno of a failed read of `rest`

    // Up to `size` bytes into `into`; fewer only at the end of the input or on a failed read.
    std::size_t read(std::uint8_t* into, std::size_t size);
};

enum class PlanStatus {
    read,
    too_large,  // `width` and `height` say how large
    failed,     // `reason` says why
};

struct PlanDecode {
    PlanStatus status = PlanStatus::failed;
    int width = 0;
    int height = 0;
    std::string reason;
};

// Both decode into `plan` as floor_plan.h says; `plan` is empty unless the status is `read`.
PlanDecode decode_png_plan(PlanInput& input, RgbImage& plan, const FloorPlanLimits& limits);
PlanDecode decode_jpeg_plan(PlanInput& input, RgbImage& plan, const FloorPlanLimits& limits);

// Room for the plan's pixels and the spare rows below them; false when there is not enough
// memory, leaving `plan` empty.
bool allocate_plan(RgbImage& plan, int width, int height, const FloorPlanLimits& limits);

// A pixel of `alpha` (0 transparent, 255 opaque) composed over white.
inline std::uint8_t over_white(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace airplot
