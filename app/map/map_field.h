// SPDX-License-Identifier: MIT
#pragma once

// The map's field: inverse distance weighting, power 2, of the spots' levels within a radius
// only. Nothing is invented beyond the radius of every spot, and spots at one position share
// its level rather than adding up.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace airplot {

// A spot of the field, in the pixels of the image the field covers.
struct FieldPoint {
    double x = 0;
    double y = 0;
    double dbm = 0;
};

// The default radius for `spots` spots on a `width` x `height` plan: 2 * sqrt(W * H / (n * pi)),
// twice the radius of the disc each spot would have to itself.
double default_map_radius(int width, int height, std::size_t spots);

// The weight of a spot at squared distance `distance2`: 1 / d^2. A spot at the point itself
// (closer than a millionth of a pixel) weighs so much that it gives its own level.
inline double field_weight(double distance2) {
    constexpr double nearest2 = 1e-12;
    return 1.0 / (distance2 < nearest2 ? nearest2 : distance2);
}

// The level at (x, y): the weighted mean of the points within `radius` (inclusive), none when
// no point is that near.
std::optional<double> field_level(std::span<const FieldPoint> points, double x, double y,
                                  double radius);

// The same for every pixel of an image, row by row, without looking at the points of other
// rows: each row visits only the points within the radius of it, and only the pixels within
// the radius of each.
class FieldRows {
  public:
    FieldRows(std::span<const FieldPoint> points, double radius, int width);

    // The levels of pixel row `y` (`width` of them) into `levels`, NaN where no point is within
    // the radius; false (and `levels` untouched) when none is for the whole row.
    bool row(int y, std::span<double> levels);

  private:
    std::vector<FieldPoint> by_row_;  // sorted by y
    double radius_;
    int width_;
    std::vector<double> weights_;
    std::vector<double> weighted_;
};

}  // namespace airplot
