// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_source.h"

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include "app/netlink/netlink_message.h"
#include "app/netlink/nl80211_family.h"
#include "app/netlink/nl80211_interfaces.h"

namespace airplot {

using Clock = std::chrono::steady_clock;

// Builds a reading from up to three kinds of dump over one kept netlink channel: the interfaces,
// the stations of each candidate, then the channel survey. read() and names() set a single
// deadline that each step shares, so a slow early dump leaves less time for the later ones. Each
// dump first goes through connect(), which reuses the open channel or opens one and looks up the
// family id; a broken exchange drops the channel, so the next connect() starts afresh. previous_
// carries the link totals from one successful reading to the next.
Nl80211Source::Nl80211Source(ChannelOpener opener) : opener_(std::move(opener)) {}

Nl80211Source::~Nl80211Source() = default;

bool Nl80211Source::read(std::string_view wanted, Sample& sample) {
    if (read_candidates(wanted, Clock::now() + nl80211_reading_bound, sample)) return true;
    // After a gap the totals may belong to an association that has ended meanwhile.
    previous_ = {};
    return false;
}

bool Nl80211Source::read_candidates(std::string_view wanted, Deadline deadline, Sample& sample) {
    std::vector<Nl80211Interface> interfaces;
    if (!list_interfaces(deadline, interfaces)) return false;
    // A later candidate is tried only when the earlier ones gave no reading, and only with the
    // time they left.
    for (const Nl80211Interface* interface : station_candidates(interfaces, wanted))
        if (read_interface(*interface, deadline, sample)) return true;
    return false;
}

bool Nl80211Source::read_interface(const Nl80211Interface& interface, Deadline deadline,
                                   Sample& sample) {
    std::vector<Nl80211Station> stations;
    if (!list_stations(interface, deadline, stations)) return false;
    const Nl80211Station* access_point = access_point_entry(stations);
    Sample reading;
    if (!access_point || !station_sample(interface, *access_point, reading)) return false;
    std::vector<Nl80211SurveyEntry> survey;
    // Asked for once an access point is known, so an interface without one costs no survey dump.
    list_survey(interface, deadline, survey);
    // Nothing after this can fail, so a candidate that is given up never touches previous_.
    add_link_counts(reading_figures(*access_point), link_survey_entry(survey, reading.freq_mhz),
                    previous_, reading);
    sample = std::move(reading);
    return true;
}

std::vector<std::string> Nl80211Source::names() {
    std::vector<Nl80211Interface> interfaces;
    if (!list_interfaces(Clock::now() + nl80211_reading_bound, interfaces)) return {};
    return station_interface_names(interfaces);
}

bool Nl80211Source::connect(Deadline deadline) {
    if (channel_) return true;
    const Clock::time_point now = Clock::now();
    // A broken exchange may have used up the time: the next reading tries again at once.
    if (now >= deadline || !retry_.may_try(now)) return false;
    channel_ = opener_();
    if (!channel_) {
        // Shuts the gate just as an absent family does: failures at 0 s, 1 s and 3 s put the next
        // try at 7 s.
        retry_.failed(now);
        return false;
    }
    Nl80211Family family;
    switch (look_up_nl80211(*channel_, deadline, family)) {
        case FamilyLookup::found:
            family_ = family.id;
            retry_.succeeded();
            return true;
        case FamilyLookup::absent:
            retry_.failed(now);
            break;
        // Silence does not show that the family is absent, so the gate is left alone and the next
        // request may try at once.
        case FamilyLookup::no_answer:
            break;
    }
    // connect() takes an open channel as proof that family_ is valid, so none may stay open after
    // a failed lookup.
    disconnect();
    return false;
}

bool Nl80211Source::list_interfaces(Deadline deadline, std::vector<Nl80211Interface>& interfaces) {
    if (!connect(deadline)) return false;
    // Qualified because the member function of the same name hides the free one.
    const Exchanged result = airplot::list_interfaces(*channel_, family_, deadline, interfaces);
    // Refused, the dump most likely went to a family that is gone (its module unloaded, its id
    // handed on): the next request looks it up again.
    if (result.end != NetlinkExchange::done) disconnect();
    return result.end == NetlinkExchange::done;
}

bool Nl80211Source::list_stations(const Nl80211Interface& interface, Deadline deadline,
                                  std::vector<Nl80211Station>& stations) {
    // Must precede building the request: it may set family_ anew, for instance after the previous
    // candidate's dump broke.
    if (!connect(deadline)) return false;
    Message dump =
        interface_request(family_, NLM_F_DUMP, NL80211_CMD_GET_STATION, interface.ifindex);
    if (!dump) return false;
    // Gathered apart from `stations`, so a dump that ends early hands over no partial list.
    std::vector<Nl80211Station> found;
    const Exchanged result =
        channel_->exchange(dump.get(), family_, deadline, [&](nlmsghdr* reply) {
            Nl80211Station station;
            if (parse_station_message(reply, station)) add_station(found, station);
        });
    // A refusal (the interface went away since the interface dump) leaves the channel in step.
    if (result.end == NetlinkExchange::broken) disconnect();
    if (result.end != NetlinkExchange::done) return false;
    stations = std::move(found);
    return true;
}

void Nl80211Source::list_survey(const Nl80211Interface& interface, Deadline deadline,
                                std::vector<Nl80211SurveyEntry>& entries) {
    if (!connect(deadline)) return;
    Message dump =
        interface_request(family_, NLM_F_DUMP, NL80211_CMD_GET_SURVEY, interface.ifindex);
    if (!dump) return;
    std::vector<Nl80211SurveyEntry> found;
    const Exchanged result =
        channel_->exchange(dump.get(), family_, deadline, [&](nlmsghdr* reply) {
            Nl80211SurveyEntry entry;
            if (parse_survey_message(reply, entry)) found.push_back(entry);
        });
    // A driver without a survey refuses it; the reading goes on without its figures.
    if (result.end == NetlinkExchange::broken) disconnect();
    // On any other end `entries` keeps what the caller passed in, and partial results are dropped.
    if (result.end == NetlinkExchange::done) entries = std::move(found);
}

}  // namespace airplot
