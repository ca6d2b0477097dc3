// SPDX-License-Identifier: MIT
#pragma once

#include "app/image/rgb_image.h"

namespace airplot {

// `from` at `width` x `height` (each at least 1): each pixel the mean of the source pixels
// under it, so that a plan shown smaller keeps its thin walls as grey rather than dropping
// them; a pixel shown larger repeats the one under it. An empty source gives a white picture.
RgbImage scaled_image(const RgbImage& from, int width, int height);

// `from` made smaller, aspect kept, so that neither side passes `longest`; itself when it fits
// already.
RgbImage shrunk_to_fit(RgbImage from, int longest);

}  // namespace airplot
