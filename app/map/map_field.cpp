// SPDX-License-Identifier: MIT
#include "app/map/map_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace airplot {

// Computes a level for a place from the measured points around it, as a mean weighted by
// field_weight of the squared distance. field_level answers for one position; FieldRows gives the
// same kind of mean for whole pixel rows, visiting only the points whose circle reaches the row.
// The default radius is twice that of a circle holding one spot's equal part of the area: 1000 x
// 800 with 4 spots gives about 505. Zero spots count as one, which avoids a division by zero.
double default_map_radius(int width, int height, std::size_t spots) {
    const double area = static_cast<double>(width) * static_cast<double>(height);
    return 2.0 * std::sqrt(area / (static_cast<double>(std::max<std::size_t>(spots, 1)) *
                                   std::numbers::pi));
}

std::optional<double> field_level(std::span<const FieldPoint> points, double x, double y,
                                  double radius) {
    const double radius2 = radius * radius;
    double weights = 0, weighted = 0;
    for (const FieldPoint& point : points) {
        const double dx = x - point.x, dy = y - point.y;
        const double distance2 = dx * dx + dy * dy;
        // A point exactly at the radius still counts, as it does in FieldRows::row.
        if (distance2 > radius2) continue;
        const double weight = field_weight(distance2);
        weights += weight;
        weighted += weight * point.dbm;
    }
    if (weights == 0) return std::nullopt;
    return weighted / weights;
}

FieldRows::FieldRows(std::span<const FieldPoint> points, double radius, int width)
    : by_row_(points.begin(), points.end()),
      radius_(radius),
      width_(width),
      weights_(static_cast<std::size_t>(std::max(width, 0))),
      weighted_(static_cast<std::size_t>(std::max(width, 0))) {
    // The object sorts its own copy, so the caller's order stays as it is, and row() can find its
    // first point by binary search.
    std::sort(by_row_.begin(), by_row_.end(),
              [](const FieldPoint& a, const FieldPoint& b) { return a.y < b.y; });
}

// Rows may be asked for in any order. `levels` needs room for at least the constructor's width.
// The two sum buffers are all zero on entry and are left so on return.
bool FieldRows::row(int y, std::span<double> levels) {
    const double radius2 = radius_ * radius_;
    const auto first =
        std::lower_bound(by_row_.begin(), by_row_.end(), y - radius_,
                         [](const FieldPoint& point, double top) { return point.y < top; });
    int lowest = width_, highest = -1;  // the pixels touched in this row
    for (auto point = first; point != by_row_.end() && point->y <= y + radius_; ++point) {
        const double dy = y - point->y;
        const double dy2 = dy * dy;
        // Half the width of the circle at this row: radius 5 at a vertical distance of 3 gives 4,
        // so a point at x 10 covers pixels 6 to 14.
        const double half = std::sqrt(std::max(radius2 - dy2, 0.0));
        double left = std::max(std::ceil(point->x - half), 0.0);
        double right = std::min(std::floor(point->x + half), width_ - 1.0);
        // The span's ends come from a square root: the distance decides, as in field_level.
        auto beyond = [&](double x) { return (x - point->x) * (x - point->x) + dy2 > radius2; };
        while (left <= right && beyond(left)) ++left;
        while (left <= right && beyond(right)) --right;
        if (!(left <= right)) continue;
        const int from = static_cast<int>(left), to = static_cast<int>(right);
        lowest = std::min(lowest, from);
        highest = std::max(highest, to);
        const double dbm = point->dbm;
        double dx = from - point->x;
        for (int x = from; x <= to; ++x, dx += 1) {
            const double weight = field_weight(dx * dx + dy2);
            weights_[static_cast<std::size_t>(x)] += weight;
            weighted_[static_cast<std::size_t>(x)] += weight * dbm;
        }
    }
    // Nothing was added, so the buffers are still zero and `levels` is left untouched.
    if (highest < lowest) return false;
    std::fill(levels.begin(), levels.end(), std::numeric_limits<double>::quiet_NaN());
    for (int x = lowest; x <= highest; ++x) {
        const auto i = static_cast<std::size_t>(x);
        // Pixels between two separate circles have no weight and stay NaN. Clearing just the
        // touched range readies the buffers for the next call.
        if (weights_[i] > 0) levels[i] = weighted_[i] / weights_[i];
        weights_[i] = 0;
        weighted_[i] = 0;
    }
    return true;
}

}  // namespace airplot
