// SPDX-License-Identifier: MIT
// The places file's rows from any bytes, one row per line: every place kept has a name, a
// position on the largest plan and one entry in the index, and every other row is counted as
// malformed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/image/floor_plan.h"
#include "app/survey/places_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    airplot::PlacesFile places;
    long rows = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        airplot::add_places_row(places, text.substr(start, end - start));
        ++rows;
        start = end + 1;
    }
    if (places.malformed > rows || places.index.size() != places.spots.size()) std::abort();
    for (std::size_t i = 0; i < places.spots.size(); ++i) {
        const airplot::PlacedSpot& spot = places.spots[i];
        if (spot.place.empty() || places.index.at(spot.place) != i) std::abort();
        for (const int pixel : {spot.position.x, spot.position.y})
            if (pixel < 0 || pixel >= airplot::floor_plan_max_side) std::abort();
    }
    return 0;
}
