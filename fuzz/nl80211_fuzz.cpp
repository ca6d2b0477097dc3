// SPDX-License-Identifier: MIT
// The nl80211 reply parsers over any bytes, taken as one netlink message, and the same bytes
// as a datagram of replies to an exchange: what the kernel sends is outside input like any
// file.
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/link_text.h"
#include "app/netlink/netlink_channel.h"
#include "app/netlink/nl80211_family.h"
#include "app/netlink/nl80211_interfaces.h"
#include "app/sources/link_counts.h"
#include "app/sources/nl80211_parse.h"
#include "app/survey/readings_log.h"

namespace {

// The same message as a survey entry, and the counts a reading makes of it twice over.
void survey_and_counts(nlmsghdr* header, const airplot::Nl80211Peer& figures,
                       airplot::Sample& sample) {
    airplot::Nl80211SurveyEntry entry;
    std::vector<airplot::Nl80211SurveyEntry> entries;
    if (airplot::parse_survey_message(header, entry)) entries.push_back(entry);
    const airplot::Nl80211SurveyEntry* in_use =
        airplot::link_survey_entry(entries, sample.freq_mhz);
    airplot::LinkTotals previous;
    for (int reading = 0; reading < 3; ++reading) {
        // The third reading another link of the same access point, for the link note.
        if (reading == 2) sample.details.link_bssid = "0a:00:00:00:00:09";
        airplot::add_link_counts(figures, in_use, previous, sample);
        const airplot::LinkDetails& d = sample.details;
        for (const auto& count : {d.tx_packets, d.tx_retries, d.tx_failed, d.beacon_loss})
            if (count && *count < 0) std::abort();
        if (d.busy_percent && (*d.busy_percent < 0 || *d.busy_percent > 100)) std::abort();
    }
    // What the window and the readings file make of it.
    airplot::link_details_text(sample);
    airplot::readings_row(0, "here", sample.interface, 1, &sample);
}

// The bytes as a whole datagram answering request 1 of port 2: every reply handed on lies
// within it, and the exchange ends at most once.
void as_datagram(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> datagram(data, data + size);
    std::uint32_t sequence = 1, port = 2;
    if (size >= NLMSG_HDRLEN) {
        std::memcpy(&sequence, data + 8, sizeof sequence);
        std::memcpy(&port, data + 12, sizeof port);
    }
    airplot::DatagramVerdict verdict;
    const unsigned char* begin = datagram.data();
    airplot::take_datagram(
        datagram.data(), datagram.size(), sequence, port, 0x1c,
        [&](nlmsghdr* reply) {
            const auto* at = reinterpret_cast<const unsigned char*>(reply);
            if (at < begin || at + reply->nlmsg_len > begin + datagram.size()) std::abort();
            if (verdict.ended) std::abort();
        },
        verdict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    as_datagram(data, size);
    if (size < NLMSG_HDRLEN) return 0;
    // The message of the exact length the input has, so that a read past it is caught.
    std::vector<std::uint8_t> buffer(data, data + size);
    auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
    header->nlmsg_len = static_cast<std::uint32_t>(size);
    std::uint16_t family = 0;
    airplot::parse_family_message(header, family);
    std::uint32_t group = 0;
    airplot::parse_multicast_group(header, "scan", group);
    airplot::Nl80211Interface interface;
    const bool is_interface = airplot::parse_interface_message(header, interface);
    airplot::Nl80211Station station;
    if (!airplot::parse_station_message(header, station)) {
        airplot::Sample sample;
        survey_and_counts(header, airplot::Nl80211Peer{}, sample);
        return 0;
    }
    // The same message as a station entry, twice (a multi-link station's links may come in
    // messages of their own), then the reading made of it.
    std::vector<airplot::Nl80211Station> stations;
    airplot::add_station(stations, station);
    airplot::add_station(stations, station);
    if (stations.size() != 1) std::abort();
    if (!is_interface) interface.type = NL80211_IFTYPE_STATION;  // for the reading
    if (const airplot::Nl80211Station* access_point = airplot::access_point_entry(stations)) {
        airplot::Sample sample;
        if (airplot::station_sample(interface, *access_point, sample)) {
            if (sample.link != airplot::link_from_signal(sample.level)) std::abort();
            survey_and_counts(header, airplot::reading_figures(*access_point), sample);
        }
    }
    return 0;
}
