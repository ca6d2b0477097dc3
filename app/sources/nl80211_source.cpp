// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_source.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/socket.h>

#include <memory>

#include "app/sources/nl80211_netlink.h"

namespace airplot {
namespace {

using Clock = std::chrono::steady_clock;

struct MessageFree {
    void operator()(nl_msg* message) const { nlmsg_free(message); }
};
using Message = std::unique_ptr<nl_msg, MessageFree>;

// A generic netlink request without attributes yet; null when out of memory.
Message request(int family, int flags, std::uint8_t command, std::uint8_t version) {
    Message message(nlmsg_alloc());
    if (message &&
        !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, command, version))
        message.reset();
    return message;
}

// The id of the nl80211 family; false when the kernel has none (no wireless driver loaded)
// or gave no answer in time.
bool look_up_family(nl_sock* socket, Clock::time_point deadline, std::uint16_t& family) {
    Message lookup = request(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY, 1);
    if (!lookup || nla_put_string(lookup.get(), CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME) < 0)
        return false;
    bool found = false;
    std::uint16_t id = 0;
    NetlinkExchange result =
        exchange(socket, lookup.get(), GENL_ID_CTRL, deadline,
                 [&](nlmsghdr* reply) { found = found || parse_family_message(reply, id); });
    if (result != NetlinkExchange::done || !found) return false;
    family = id;
    return true;
}

}  // namespace

Nl80211Source::Nl80211Source() = default;

Nl80211Source::~Nl80211Source() {
    disconnect();
}

bool Nl80211Source::read(std::string_view wanted, Sample& sample) {
    const Deadline deadline = Clock::now() + nl80211_reading_bound;
    std::vector<Nl80211Interface> interfaces;
    if (!list_interfaces(deadline, interfaces)) return false;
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
    list_survey(interface, deadline, survey);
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
    if (socket_) return true;
    if (!retry_.may_try(Clock::now())) return false;
    socket_ = open_generic_socket();
    if (socket_ && look_up_family(socket_, deadline, family_)) {
        retry_.succeeded();
        return true;
    }
    close_after_failure();
    return false;
}

void Nl80211Source::close_after_failure() {
    disconnect();
    retry_.failed(Clock::now());
}

void Nl80211Source::disconnect() {
    if (socket_) nl_socket_free(socket_);
    socket_ = nullptr;
    family_ = 0;
}

bool Nl80211Source::list_interfaces(Deadline deadline, std::vector<Nl80211Interface>& interfaces) {
    if (!connect(deadline)) return false;
    Message dump = request(family_, NLM_F_DUMP, NL80211_CMD_GET_INTERFACE, 0);
    if (!dump) return false;
    std::vector<Nl80211Interface> found;
    NetlinkExchange result =
        exchange(socket_, dump.get(), family_, deadline, [&found](nlmsghdr* reply) {
            Nl80211Interface interface;
            if (parse_interface_message(reply, interface)) found.push_back(std::move(interface));
        });
    if (result != NetlinkExchange::done) {
        // Refused, the dump most likely went to a family that is gone (its module unloaded,
        // its id handed on): look it up again, as after any other failure.
        close_after_failure();
        return false;
    }
    interfaces = std::move(found);
    return true;
}

bool Nl80211Source::list_stations(const Nl80211Interface& interface, Deadline deadline,
                                  std::vector<Nl80211Station>& stations) {
    Message dump = request(family_, NLM_F_DUMP, NL80211_CMD_GET_STATION, 0);
    if (!dump || nla_put_u32(dump.get(), NL80211_ATTR_IFINDEX, interface.ifindex) < 0) return false;
    std::vector<Nl80211Station> found;
    NetlinkExchange result =
        exchange(socket_, dump.get(), family_, deadline, [&found](nlmsghdr* reply) {
            Nl80211Station station;
            if (parse_station_message(reply, station)) add_station(found, station);
        });
    // A refusal (the interface went away since the interface dump) leaves the socket in step.
    if (result == NetlinkExchange::broken) close_after_failure();
    if (result != NetlinkExchange::done) return false;
    stations = std::move(found);
    return true;
}

void Nl80211Source::list_survey(const Nl80211Interface& interface, Deadline deadline,
                                std::vector<Nl80211SurveyEntry>& entries) {
    Message dump = request(family_, NLM_F_DUMP, NL80211_CMD_GET_SURVEY, 0);
    if (!dump || nla_put_u32(dump.get(), NL80211_ATTR_IFINDEX, interface.ifindex) < 0) return;
    std::vector<Nl80211SurveyEntry> found;
    NetlinkExchange result =
        exchange(socket_, dump.get(), family_, deadline, [&found](nlmsghdr* reply) {
            Nl80211SurveyEntry entry;
            if (parse_survey_message(reply, entry)) found.push_back(entry);
        });
    // A driver without a survey refuses it; the reading goes on without its figures.
    if (result == NetlinkExchange::broken) close_after_failure();
    if (result == NetlinkExchange::done) entries = std::move(found);
}

}  // namespace airplot
