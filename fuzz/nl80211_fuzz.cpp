// SPDX-License-Identifier: MIT
// The nl80211 reply parsers over any bytes, taken as one netlink message: what the kernel
// sends is outside input like any file.
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/sources/nl80211_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < NLMSG_HDRLEN) return 0;
    // The message of the exact length the input has, so that a read past it is caught.
    std::vector<std::uint8_t> buffer(data, data + size);
    auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
    header->nlmsg_len = static_cast<std::uint32_t>(size);
    std::uint16_t family = 0;
    airplot::parse_family_message(header, family);
    airplot::Nl80211Interface interface;
    const bool is_interface = airplot::parse_interface_message(header, interface);
    airplot::Nl80211Station station;
    if (!airplot::parse_station_message(header, station)) return 0;
    // The same message as a station entry, twice (a multi-link station's links may come in
    // messages of their own), then the reading made of it.
    std::vector<airplot::Nl80211Station> stations;
    airplot::add_station(stations, station);
    airplot::add_station(stations, station);
    if (stations.size() != 1) std::abort();
    if (!is_interface) interface.type = NL80211_IFTYPE_STATION;  // for the reading
    if (const airplot::Nl80211Station* access_point = airplot::access_point_entry(stations)) {
        airplot::Sample sample;
        if (airplot::station_sample(interface, *access_point, sample) &&
            sample.link != airplot::link_from_signal(sample.level))
            std::abort();
    }
    return 0;
}
