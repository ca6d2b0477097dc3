// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_scan.h"

#include <errno.h>
#include <linux/capability.h>
#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/scan/information_elements.h"
#include "app/sources/nl80211_netlink.h"
#include "app/sources/nl80211_parse.h"

namespace airplot {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* scan_group_name = "scan";
constexpr std::uint16_t privacy_capability = 1u << 4;
constexpr double millibel_per_db = 100.0;

struct MessageFree {
    void operator()(nl_msg* message) const { nlmsg_free(message); }
};
using Message = std::unique_ptr<nl_msg, MessageFree>;

struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
using Socket = std::unique_ptr<nl_sock, SocketFree>;

constexpr nla_policy exact(std::uint16_t type, std::uint16_t size) {
    return nla_policy{type, size, size};
}

template <int Max>
using Policy = std::array<nla_policy, Max + 1>;
template <int Max>
using Attributes = std::array<nlattr*, Max + 1>;

const Policy<NL80211_ATTR_MAX>& scan_message_policy() {
    static const Policy<NL80211_ATTR_MAX> policy = [] {
        Policy<NL80211_ATTR_MAX> p{};
        p[NL80211_ATTR_IFINDEX] = exact(NLA_U32, 4);
        p[NL80211_ATTR_BSS] = nla_policy{NLA_NESTED, 0, 0};
        return p;
    }();
    return policy;
}

const Policy<NL80211_BSS_MAX>& bss_policy() {
    static const Policy<NL80211_BSS_MAX> policy = [] {
        Policy<NL80211_BSS_MAX> p{};
        p[NL80211_BSS_BSSID] = exact(NLA_UNSPEC, 6);
        p[NL80211_BSS_FREQUENCY] = exact(NLA_U32, 4);
        p[NL80211_BSS_CAPABILITY] = exact(NLA_U16, 2);
        p[NL80211_BSS_SIGNAL_MBM] = exact(NLA_U32, 4);
        p[NL80211_BSS_STATUS] = exact(NLA_U32, 4);
        p[NL80211_BSS_SEEN_MS_AGO] = exact(NLA_U32, 4);
        p[NL80211_BSS_INFORMATION_ELEMENTS] = nla_policy{NLA_UNSPEC, 0, 0};
        p[NL80211_BSS_BEACON_IES] = nla_policy{NLA_UNSPEC, 0, 0};
        return p;
    }();
    return policy;
}

const Policy<CTRL_ATTR_MAX>& family_policy() {
    static const Policy<CTRL_ATTR_MAX> policy = [] {
        Policy<CTRL_ATTR_MAX> p{};
        p[CTRL_ATTR_FAMILY_ID] = exact(NLA_U16, 2);
        p[CTRL_ATTR_FAMILY_NAME] = nla_policy{NLA_STRING, 0, GENL_NAMSIZ};
        p[CTRL_ATTR_MCAST_GROUPS] = nla_policy{NLA_NESTED, 0, 0};
        return p;
    }();
    return policy;
}

const Policy<CTRL_ATTR_MCAST_GRP_MAX>& group_policy() {
    static const Policy<CTRL_ATTR_MCAST_GRP_MAX> policy = [] {
        Policy<CTRL_ATTR_MCAST_GRP_MAX> p{};
        p[CTRL_ATTR_MCAST_GRP_NAME] = nla_policy{NLA_STRING, 0, GENL_NAMSIZ};
        p[CTRL_ATTR_MCAST_GRP_ID] = exact(NLA_U32, 4);
        return p;
    }();
    return policy;
}

template <std::size_t Size>
bool parse_generic(nlmsghdr* message, std::uint8_t command,
                   const std::array<nla_policy, Size>& policy,
                   std::array<nlattr*, Size>& attributes) {
    if (!message || !genlmsg_valid_hdr(message, 0)) return false;
    if (genlmsg_hdr(message)->cmd != command) return false;
    return genlmsg_parse(message, 0, attributes.data(), Size - 1, policy.data()) == 0;
}

std::string format_bssid(const nlattr* attribute) {
    const auto* bytes = static_cast<const unsigned char*>(nla_data(attribute));
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

std::span<const std::uint8_t> attribute_bytes(const nlattr* attribute) {
    return {static_cast<const std::uint8_t*>(nla_data(attribute)),
            static_cast<std::size_t>(nla_len(attribute))};
}

// The elements and what the BSS nest says outright, into one record.
void describe_network(const Attributes<NL80211_BSS_MAX>& bss, ScanNetwork& network) {
    const nlattr* elements = bss[NL80211_BSS_INFORMATION_ELEMENTS];
    if (!elements || nla_len(elements) == 0) elements = bss[NL80211_BSS_BEACON_IES];
    const ElementFacts facts =
        elements ? parse_information_elements(attribute_bytes(elements)) : ElementFacts{};
    network.ssid = shown_ssid(facts.ssid.value_or(""), network.hidden);
    const bool privacy = bss[NL80211_BSS_CAPABILITY] &&
                         (nla_get_u16(bss[NL80211_BSS_CAPABILITY]) & privacy_capability) != 0;
    network.security = security_of(facts, privacy);
    network.width_mhz = facts.width_mhz;
    const OccupiedBand occupied = occupied_band(network.freq_mhz, facts);
    network.center_mhz = occupied.center_mhz;
    network.occupied_width_mhz = occupied.width_mhz;
}

Message request(int family, int flags, std::uint8_t command) {
    Message message(nlmsg_alloc());
    if (message && !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, command,
                                command == CTRL_CMD_GETFAMILY ? 1 : 0))
        message.reset();
    return message;
}

// The nl80211 family and its "scan" group; false without nl80211 (no wireless driver).
bool look_up_nl80211(nl_sock* socket, Clock::time_point deadline, std::uint16_t& family,
                     std::uint32_t& scan_group) {
    Message lookup = request(GENL_ID_CTRL, 0, CTRL_CMD_GETFAMILY);
    if (!lookup || nla_put_string(lookup.get(), CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME) < 0)
        return false;
    bool found = false;
    NetlinkExchange result =
        exchange(socket, lookup.get(), GENL_ID_CTRL, deadline, [&](nlmsghdr* reply) {
            found = found || (parse_family_message(reply, family) &&
                              parse_multicast_group(reply, scan_group_name, scan_group));
        });
    return result == NetlinkExchange::done && found;
}

bool list_interfaces(nl_sock* socket, std::uint16_t family, Clock::time_point deadline,
                     std::vector<Nl80211Interface>& interfaces) {
    Message dump = request(family, NLM_F_DUMP, NL80211_CMD_GET_INTERFACE);
    if (!dump) return false;
    return exchange(socket, dump.get(), family, deadline, [&](nlmsghdr* reply) {
               Nl80211Interface interface;
               if (parse_interface_message(reply, interface))
                   interfaces.push_back(std::move(interface));
           }) == NetlinkExchange::done;
}

// The wiphy of `interface`, as a split dump filtered by its index, for its channels.
std::vector<int> enabled_frequencies(nl_sock* socket, std::uint16_t family,
                                     const Nl80211Interface& interface) {
    std::vector<int> frequencies;
    Message dump = request(family, NLM_F_DUMP, NL80211_CMD_GET_WIPHY);
    if (!dump || nla_put_u32(dump.get(), NL80211_ATTR_IFINDEX, interface.ifindex) < 0 ||
        nla_put_flag(dump.get(), NL80211_ATTR_SPLIT_WIPHY_DUMP) < 0)
        return frequencies;
    const NetlinkExchange result =
        exchange(socket, dump.get(), family, Clock::now() + scan_dump_bound,
                 [&](nlmsghdr* reply) { parse_wiphy_frequencies(reply, frequencies); });
    if (result != NetlinkExchange::done) frequencies.clear();
    // A split dump may tell a band in more than one message.
    std::sort(frequencies.begin(), frequencies.end());
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
    return frequencies;
}

// The channels to scan as a nest of frequencies; nothing when there are none.
bool put_frequencies(nl_msg* message, const std::vector<int>& frequencies) {
    if (frequencies.empty()) return true;
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_SCAN_FREQUENCIES);
    if (!nest) return false;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        if (nla_put_u32(message, static_cast<int>(i + 1),
                        static_cast<std::uint32_t>(frequencies[i])) < 0)
            return false;
    nla_nest_end(message, nest);
    return true;
}

// How a triggered scan went.
enum class Trigger { finished, unfinished, not_allowed, failed };

Trigger trigger_and_wait(nl_sock* commands, std::uint16_t family, std::uint32_t scan_group,
                         const Nl80211Interface& interface, std::string& error) {
    const std::string failed = "scan on " + interface.name + " failed: ";
    // Joined before the trigger, so that the end of a quick scan is not missed.
    Socket events(open_generic_socket());
    if (!events || nl_socket_add_membership(events.get(), static_cast<int>(scan_group)) < 0) {
        error = failed + "cannot listen for its end";
        return Trigger::failed;
    }
    Message trigger = request(family, NLM_F_ACK, NL80211_CMD_TRIGGER_SCAN);
    if (!trigger || nla_put_u32(trigger.get(), NL80211_ATTR_IFINDEX, interface.ifindex) < 0 ||
        !put_frequencies(trigger.get(), fresh_scan_frequencies(
                                            enabled_frequencies(commands, family, interface)))) {
        error = failed + "out of memory";
        return Trigger::failed;
    }
    int refusal = 0;
    const NetlinkExchange sent = exchange(
        commands, trigger.get(), family, Clock::now() + scan_dump_bound, [](nlmsghdr*) {},
        &refusal);
    if (sent == NetlinkExchange::broken) {
        error = failed + "no answer from the kernel";
        return Trigger::failed;
    }
    // Without the capability in the interface's network namespace (also inside a user
    // namespace, where capget claims it) the kernel refuses; the cached results still stand.
    if (sent == NetlinkExchange::refused && (refusal == EPERM || refusal == EACCES))
        return Trigger::not_allowed;
    // Busy: a scan is already running (a supplicant's); its end serves as well.
    if (sent == NetlinkExchange::refused && refusal != EBUSY) {
        error = failed + std::strerror(refusal);
        return Trigger::failed;
    }
    bool aborted = false;
    const bool ended = await_message(
        events.get(), Clock::now() + fresh_scan_bound,
        [&](nlmsghdr* message) { return is_scan_event(message, interface.ifindex, aborted); });
    // Slow (passive channels, an associated radio going back to its own channel between
    // the others): what it found so far is in the results already.
    if (!ended) return Trigger::unfinished;
    if (aborted) {
        error = failed + "aborted by the kernel";
        return Trigger::failed;
    }
    return Trigger::finished;
}

bool dump_results(nl_sock* socket, std::uint16_t family, const Nl80211Interface& interface,
                  std::vector<ScanNetwork>& networks, std::string& error) {
    Message dump = request(family, NLM_F_DUMP, NL80211_CMD_GET_SCAN);
    if (!dump || nla_put_u32(dump.get(), NL80211_ATTR_IFINDEX, interface.ifindex) < 0) {
        error = "scan results of " + interface.name + ": out of memory";
        return false;
    }
    int refusal = 0;
    const NetlinkExchange result = exchange(
        socket, dump.get(), family, Clock::now() + scan_dump_bound,
        [&](nlmsghdr* reply) {
            ScanNetwork network;
            if (parse_scan_message(reply, network)) networks.push_back(std::move(network));
        },
        &refusal);
    if (result == NetlinkExchange::done) return true;
    error =
        "cannot read the scan results of " + interface.name + ": " +
        (result == NetlinkExchange::refused ? std::strerror(refusal) : "no answer from the kernel");
    return false;
}

// The interface to scan: `wanted`, or with none wanted the first station interface that is
// associated (its cached results say so), else the first one at all; null when there is none.
const Nl80211Interface* scanned_interface(nl_sock* socket, std::uint16_t family,
                                          const std::vector<Nl80211Interface>& interfaces,
                                          std::string_view wanted) {
    const std::vector<const Nl80211Interface*> candidates = station_candidates(interfaces, wanted);
    if (candidates.empty()) return nullptr;
    if (candidates.size() == 1) return candidates.front();
    for (const Nl80211Interface* candidate : candidates) {
        std::vector<ScanNetwork> networks;
        std::string ignored;
        if (!dump_results(socket, family, *candidate, networks, ignored)) continue;
        for (const ScanNetwork& network : networks)
            if (network.associated) return candidate;
    }
    return candidates.front();
}

}  // namespace

bool parse_scan_message(nlmsghdr* message, ScanNetwork& network) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_generic(message, NL80211_CMD_NEW_SCAN_RESULTS, scan_message_policy(), attributes))
        return false;
    if (!attributes[NL80211_ATTR_BSS]) return false;
    Attributes<NL80211_BSS_MAX> bss{};
    if (nla_parse_nested(bss.data(), NL80211_BSS_MAX, attributes[NL80211_ATTR_BSS],
                         bss_policy().data()) != 0)
        return false;
    if (!bss[NL80211_BSS_BSSID] || !bss[NL80211_BSS_FREQUENCY]) return false;
    const std::uint32_t freq = nla_get_u32(bss[NL80211_BSS_FREQUENCY]);
    if (freq > 100000) return false;

    ScanNetwork record;
    record.bssid = format_bssid(bss[NL80211_BSS_BSSID]);
    record.freq_mhz = static_cast<int>(freq);
    record.channel = channel_at(record.freq_mhz);
    if (bss[NL80211_BSS_SIGNAL_MBM]) {
        const auto mbm = static_cast<std::int32_t>(nla_get_u32(bss[NL80211_BSS_SIGNAL_MBM]));
        record.signal_dbm = static_cast<int>(std::lround(mbm / millibel_per_db));
    }
    if (bss[NL80211_BSS_SEEN_MS_AGO])
        record.seen_ms_ago = nla_get_u32(bss[NL80211_BSS_SEEN_MS_AGO]);
    if (bss[NL80211_BSS_STATUS]) {
        const std::uint32_t status = nla_get_u32(bss[NL80211_BSS_STATUS]);
        record.associated =
            status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED;
    }
    describe_network(bss, record);
    network = std::move(record);
    return true;
}

bool parse_multicast_group(nlmsghdr* message, std::string_view group, std::uint32_t& id) {
    Attributes<CTRL_ATTR_MAX> attributes{};
    if (!parse_generic(message, CTRL_CMD_NEWFAMILY, family_policy(), attributes)) return false;
    if (!attributes[CTRL_ATTR_FAMILY_NAME] || !attributes[CTRL_ATTR_MCAST_GROUPS]) return false;
    if (std::strcmp(nla_get_string(attributes[CTRL_ATTR_FAMILY_NAME]), NL80211_GENL_NAME) != 0)
        return false;
    nlattr* entry;
    int remaining;
    nla_for_each_nested(entry, attributes[CTRL_ATTR_MCAST_GROUPS], remaining) {
        Attributes<CTRL_ATTR_MCAST_GRP_MAX> fields{};
        if (nla_parse_nested(fields.data(), CTRL_ATTR_MCAST_GRP_MAX, entry,
                             group_policy().data()) != 0)
            continue;
        if (!fields[CTRL_ATTR_MCAST_GRP_NAME] || !fields[CTRL_ATTR_MCAST_GRP_ID]) continue;
        if (nla_get_string(fields[CTRL_ATTR_MCAST_GRP_NAME]) != group) continue;
        id = nla_get_u32(fields[CTRL_ATTR_MCAST_GRP_ID]);
        return true;
    }
    return false;
}

bool parse_wiphy_frequencies(nlmsghdr* message, std::vector<int>& frequencies) {
    if (!message || !genlmsg_valid_hdr(message, 0)) return false;
    if (genlmsg_hdr(message)->cmd != NL80211_CMD_NEW_WIPHY) return false;
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (genlmsg_parse(message, 0, attributes.data(), NL80211_ATTR_MAX, nullptr) != 0) return false;
    if (!attributes[NL80211_ATTR_WIPHY_BANDS]) return true;
    nlattr* band;
    int bands_left;
    nla_for_each_nested(band, attributes[NL80211_ATTR_WIPHY_BANDS], bands_left) {
        Attributes<NL80211_BAND_ATTR_MAX> band_attributes{};
        if (nla_parse_nested(band_attributes.data(), NL80211_BAND_ATTR_MAX, band, nullptr) != 0 ||
            !band_attributes[NL80211_BAND_ATTR_FREQS])
            continue;
        nlattr* channel;
        int channels_left;
        nla_for_each_nested(channel, band_attributes[NL80211_BAND_ATTR_FREQS], channels_left) {
            Attributes<NL80211_FREQUENCY_ATTR_MAX> facts{};
            if (nla_parse_nested(facts.data(), NL80211_FREQUENCY_ATTR_MAX, channel, nullptr) != 0)
                continue;
            const nlattr* freq = facts[NL80211_FREQUENCY_ATTR_FREQ];
            if (!freq || nla_len(freq) != 4 || facts[NL80211_FREQUENCY_ATTR_DISABLED]) continue;
            const std::uint32_t mhz = nla_get_u32(freq);
            if (mhz > 0 && mhz < 100000) frequencies.push_back(static_cast<int>(mhz));
        }
    }
    return true;
}

std::vector<int> fresh_scan_frequencies(const std::vector<int>& enabled) {
    constexpr int psc_first = 5;
    constexpr int psc_step = 16;
    std::vector<int> chosen;
    for (int freq : enabled) {
        const std::optional<Channel> channel = channel_at(freq);
        if (channel && channel->band == WifiBand::ghz_6 &&
            (channel->number < psc_first || (channel->number - psc_first) % psc_step != 0))
            continue;
        chosen.push_back(freq);
    }
    return chosen;
}

bool is_scan_event(nlmsghdr* message, std::uint32_t ifindex, bool& aborted) {
    if (!message || !genlmsg_valid_hdr(message, 0)) return false;
    const std::uint8_t command = genlmsg_hdr(message)->cmd;
    if (command != NL80211_CMD_NEW_SCAN_RESULTS && command != NL80211_CMD_SCAN_ABORTED)
        return false;
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_generic(message, command, scan_message_policy(), attributes)) return false;
    if (!attributes[NL80211_ATTR_IFINDEX] ||
        nla_get_u32(attributes[NL80211_ATTR_IFINDEX]) != ifindex)
        return false;
    aborted = command == NL80211_CMD_SCAN_ABORTED;
    return true;
}

bool has_net_admin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

ScanStatus Nl80211ScanSource::scan(std::string_view wanted, ScanRequest request, ScanResult& result,
                                   std::string& error) {
    const Clock::time_point deadline = Clock::now() + scan_dump_bound;
    Socket commands(open_generic_socket());
    std::uint16_t family = 0;
    std::uint32_t scan_group = 0;
    if (!commands || !look_up_nl80211(commands.get(), deadline, family, scan_group))
        return ScanStatus::no_interface;
    std::vector<Nl80211Interface> interfaces;
    if (!list_interfaces(commands.get(), family, deadline, interfaces))
        return ScanStatus::no_interface;
    const Nl80211Interface* interface =
        scanned_interface(commands.get(), family, interfaces, wanted);
    if (!interface) return ScanStatus::no_interface;

    bool fresh = false;
    bool unfinished = false;
    if (request == ScanRequest::fresh && has_net_admin()) {
        switch (trigger_and_wait(commands.get(), family, scan_group, *interface, error)) {
            case Trigger::finished:
                fresh = true;
                break;
            case Trigger::unfinished:
                unfinished = true;
                break;
            case Trigger::not_allowed:
                break;
            case Trigger::failed:
                return ScanStatus::failed;
        }
    }
    std::vector<ScanNetwork> networks;
    if (!dump_results(commands.get(), family, *interface, networks, error))
        return ScanStatus::failed;
    result.interface = interface->name;
    result.networks = std::move(networks);
    result.fresh = fresh;
    result.unfinished = unfinished;
    return ScanStatus::done;
}

}  // namespace airplot
