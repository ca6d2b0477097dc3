// SPDX-License-Identifier: MIT
#include "app/image/scaled_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace airplot {
namespace {

// The source pixels [first, last) under each of `count` target pixels over `source` pixels;
// never empty, so that a target pixel shown larger takes the one under it.
struct Span {
    int first;
    int last;
};

// Integer division places the edges, so neighbouring spans meet without a gap when shrinking: 10
// source pixels over 4 targets give [0, 2), [2, 5), [5, 7) and [7, 10). The product is taken as
// long long because i * source can pass the range of int.
std::vector<Span> spans(int source, int count) {
    std::vector<Span> result(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int first = static_cast<int>(static_cast<long long>(i) * source / count);
        const int last = static_cast<int>(static_cast<long long>(i + 1) * source / count);
        // When enlarging, both edges can fall on the same pixel: 2 source pixels over 5 targets
        // give [0, 0) for the first, widened here to [0, 1). As first stays below source, the
        // widened span still ends within it.
        result[static_cast<std::size_t>(i)] = {first, std::max(last, first + 1)};
    }
    return result;
}

}  // namespace

RgbImage scaled_image(const RgbImage& from, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    RgbImage to{width, height,
                std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 255)};
    // Has to come before the spans: over 0 source pixels they would be widened to [0, 1) and the
    // loops would read a pixel that is not there.
    if (from.width <= 0 || from.height <= 0) return to;
    const std::vector<Span> columns = spans(from.width, width);
    const std::vector<Span> rows = spans(from.height, height);
    // One target row at a time: the sums of its source rows, column span by column span.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const Span& band = rows[static_cast<std::size_t>(y)];
        for (int source_y = band.first; source_y < band.last; ++source_y) {
            const std::uint8_t* row = from.at(0, source_y);
            for (int x = 0; x < width; ++x) {
                const Span& span = columns[static_cast<std::size_t>(x)];
                std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 3];
                for (const std::uint8_t* p = row + span.first * 3; p < row + span.last * 3;
                     p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
        }
        std::uint8_t* out = to.at(0, y);
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<std::size_t>(x)];
            // At least 1, since no span is empty, so the division below never meets zero. Adding
            // half of it first rounds to the nearest value: 10 and 13 sum to 23, and (23 + 1) / 2
            // gives 12.
            const std::uint64_t count = static_cast<std::uint64_t>(span.last - span.first) *
                                        static_cast<std::uint64_t>(band.last - band.first);
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = static_cast<std::uint8_t>(
                    (sums[static_cast<std::size_t>(x) * 3 + c] + count / 2) / count);
        }
    }
    return to;
}

RgbImage shrunk_to_fit(RgbImage from, int longest) {
    const int side = std::max(from.width, from.height);
    if (side <= longest || longest <= 0) return from;
    // One factor for both sides keeps the aspect: 4000 x 10 with a longest of 1000 becomes 1000 x
    // 3. A side that would round to 0 stays at 1.
    const double share = static_cast<double>(longest) / side;
    return scaled_image(from, std::max(1, static_cast<int>(std::lround(from.width * share))),
                        std::max(1, static_cast<int>(std::lround(from.height * share))));
}

}  // namespace airplot
