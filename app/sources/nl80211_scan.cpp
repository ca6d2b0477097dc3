// SPDX-License-Identifier: MIT
#include "app/sources/nl80211_scan.h"

#include <errno.h>
#include <linux/capability.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/netlink/netlink_message.h"
#include "app/netlink/nl80211_family.h"
#include "app/netlink/nl80211_interfaces.h"
#include "app/scan/information_elements.h"

namespace airplot {
namespace {

using Clock = std::chrono::steady_clock;

// Lists the Wi-Fi networks an interface can hear, from the kernel's cached results or after
// triggering a new scan. Nl80211ScanSource::scan finds the nl80211 family, lists and picks an
// interface, triggers and waits if it may, then dumps the results, which parse_scan_message turns
// into records. Commands share one channel that is replaced after a broken exchange, while the end
// of the scan is awaited on a second one. One deadline bounds all steps, with a share held back
// for the dump. A trigger not permitted or not finished in time still leads to the dump; a failed
// one does not.
constexpr std::uint16_t privacy_capability = 1u << 4;
constexpr double millibel_per_db = 100.0;
constexpr int max_signal_percent = 100;

// The commands of one scan. An exchange that broke leaves its dump running on the socket, and
// the kernel refuses a second dump there while one runs: the next request goes out on a new
// socket.
class ReopeningChannel final : public NetlinkChannel {
  public:
    explicit ReopeningChannel(const ChannelOpener& opener) : opener_(opener) {}
    // Opens only when there is no channel, so it can be called before each use. After a failure
    // the next call tries again.
    bool open() {
        if (!channel_) channel_ = opener_();
        return channel_ != nullptr;
    }
    Exchanged exchange(nl_msg* request, std::uint16_t reply_type, NetlinkDeadline deadline,
                       const ReplyHandler& on_reply) override {
        // Without a channel the default result goes back and no reply is handed on.
        if (!open()) return {};
        const Exchanged result = channel_->exchange(request, reply_type, deadline, on_reply);
        // A refusal leaves the socket in step and usable, so only a broken exchange drops it. The
        // new one is opened by the next call, not here.
        if (result.end == NetlinkExchange::broken) channel_.reset();
        return result;
    }
    // Membership belongs to the socket and would be lost when a broken exchange replaces it;
    // trigger_and_wait listens on a channel it opens for itself.
    bool join_group(std::uint32_t group) override { return open() && channel_->join_group(group); }
    bool await_message(NetlinkDeadline deadline,
                       const std::function<bool(nlmsghdr*)>& take) override {
        return open() && channel_->await_message(deadline, take);
    }

  private:
    // Held by reference: the opener must outlive this object, as the scan source's member outlives
    // the local channel in scan.
    const ChannelOpener& opener_;
    std::unique_ptr<NetlinkChannel> channel_;
};

// Built once, on first use. The rows fix the sizes that the unchecked nla_get calls in
// parse_scan_message and describe_network rely on; the element blobs vary in length and are read
// with their own.
const Policy<NL80211_BSS_MAX>& bss_policy() {
    static const Policy<NL80211_BSS_MAX> policy = [] {
        Policy<NL80211_BSS_MAX> p{};
        p[NL80211_BSS_BSSID] = mac_attribute;
        p[NL80211_BSS_FREQUENCY] = u32_attribute;
        p[NL80211_BSS_CAPABILITY] = u16_attribute;
        p[NL80211_BSS_SIGNAL_MBM] = u32_attribute;
        p[NL80211_BSS_SIGNAL_UNSPEC] = u8_attribute;
        p[NL80211_BSS_STATUS] = u32_attribute;
        p[NL80211_BSS_SEEN_MS_AGO] = u32_attribute;
        p[NL80211_BSS_INFORMATION_ELEMENTS] = bytes_attribute;
        p[NL80211_BSS_BEACON_IES] = bytes_attribute;
        return p;
    }();
    return policy;
}

// A view into the message, not a copy: it must not be kept past the reply handler. The attribute
// must not be null.
std::span<const std::uint8_t> attribute_bytes(const nlattr* attribute) {
    return {static_cast<const std::uint8_t*>(nla_data(attribute)),
            static_cast<std::size_t>(nla_len(attribute))};
}

// The elements and what the BSS nest says outright, into one record.
void describe_network(const Attributes<NL80211_BSS_MAX>& bss, ScanNetwork& network) {
    const nlattr* elements = bss[NL80211_BSS_INFORMATION_ELEMENTS];
    // The beacon's elements stand in when the general ones are missing or empty. With neither, the
    // facts stay empty and the network is still listed.
    if (!elements || nla_len(elements) == 0) elements = bss[NL80211_BSS_BEACON_IES];
    const ElementFacts facts =
        elements ? parse_information_elements(attribute_bytes(elements)) : ElementFacts{};
    network.ssid = shown_ssid(facts.ssid.value_or(""), network.hidden);
    // A WEP network shows only by this bit, as it has no security element of its own. A missing
    // capability field counts as no privacy.
    const bool privacy = bss[NL80211_BSS_CAPABILITY] &&
                         (nla_get_u16(bss[NL80211_BSS_CAPABILITY]) & privacy_capability) != 0;
    network.security = security_of(facts, privacy);
    network.width_mhz = facts.width_mhz;
    const OccupiedBand occupied = occupied_band(network.freq_mhz, facts);
    network.center_mhz = occupied.center_mhz;
    network.occupied_width_mhz = occupied.width_mhz;
    network.channel_utilisation = facts.channel_utilisation;
}

// The wiphy of `interface`, as a split dump filtered by its index, for its channels.
std::vector<int> enabled_frequencies(NetlinkChannel& commands, std::uint16_t family,
                                     const Nl80211Interface& interface, NetlinkDeadline deadline) {
    std::vector<int> frequencies;
    Message dump = interface_request(family, NLM_F_DUMP, NL80211_CMD_GET_WIPHY, interface.ifindex);
    // With this flag the kernel spreads one wiphy over several messages, so the handler below runs
    // repeatedly and adds to the same list.
    if (!dump || nla_put_flag(dump.get(), NL80211_ATTR_SPLIT_WIPHY_DUMP) < 0) return frequencies;
    const Exchanged result = commands.exchange(dump.get(), family, deadline, [&](nlmsghdr* reply) {
        parse_wiphy_frequencies(reply, frequencies);
    });
    // Half a list would confine the scan to the channels that happened to arrive. An empty one
    // makes put_frequencies leave the nest out, and the kernel then chooses the channels.
    if (result.end != NetlinkExchange::done) frequencies.clear();
    // A split dump may tell a band in more than one message.
    std::sort(frequencies.begin(), frequencies.end());
    // unique removes only neighbouring repeats, so the sort has to come first: 5180, 2412, 5180
    // becomes 2412, 5180.
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
    return frequencies;
}

// The channels to scan as a nest of frequencies; nothing when there are none.
bool put_frequencies(nl_msg* message, const std::vector<int>& frequencies) {
    // True here means the message is ready without the nest. On false a nest may be left half
    // written, and trigger_request throws the message away.
    if (frequencies.empty()) return true;
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_SCAN_FREQUENCIES);
    if (!nest) return false;
    // The attribute types only number the list, from 1: 2412 and 2437 become attributes 1 and 2.
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        if (nla_put_u32(message, static_cast<int>(i + 1),
                        static_cast<std::uint32_t>(frequencies[i])) < 0)
            return false;
    nla_nest_end(message, nest);
    return true;
}

// An active scan: one wildcard SSID makes the radio send probe requests for any network
// wherever it may transmit, which answers sooner than waiting for beacons.
bool put_wildcard_ssid(nl_msg* message) {
    nlattr* nest = nla_nest_start(message, NL80211_ATTR_SCAN_SSIDS);
    // The payload length of 0 is what makes the SSID a wildcard.
    if (!nest || nla_put(message, 1, 0, "") < 0) return false;
    nla_nest_end(message, nest);
    return true;
}

Message trigger_request(std::uint16_t family, const Nl80211Interface& interface,
                        const std::vector<int>& frequencies) {
    // A trigger has no reply with data, so the acknowledgement asked for here is what lets the
    // exchange end as done. Null comes back when any part does not fit, never a request with parts
    // left out.
    Message trigger =
        interface_request(family, NLM_F_ACK, NL80211_CMD_TRIGGER_SCAN, interface.ifindex);
    if (!trigger || !put_frequencies(trigger.get(), frequencies) ||
        !put_wildcard_ssid(trigger.get()) ||
        nla_put_u32(trigger.get(), NL80211_ATTR_SCAN_FLAGS, NL80211_SCAN_FLAG_COLOCATED_6GHZ) < 0)
        trigger.reset();
    return trigger;
}

// How a triggered scan went; `started` only on the way, before its end.
enum class Trigger { started, finished, unfinished, not_allowed, failed };

// How the kernel took the trigger; `error` set for a failure.
Trigger trigger_answer(const Exchanged& sent, const std::string& failed, std::string& error) {
    if (sent.end == NetlinkExchange::broken) {
        error = failed + "no answer from the kernel";
        return Trigger::failed;
    }
    // Past this line the kernel has refused, and the error number decides. `error` stays untouched
    // unless the answer is a failure.
    if (sent.end == NetlinkExchange::done) return Trigger::started;
    // Without the capability in the interface's network namespace (also inside a user
    // namespace, where capget claims it) the kernel refuses; the cached results still stand.
    if (sent.refusal == EPERM || sent.refusal == EACCES) return Trigger::not_allowed;
    // Busy: a scan is already running (a supplicant's); its end serves as well.
    if (sent.refusal == EBUSY) return Trigger::started;
    error = failed + std::strerror(sent.refusal);
    return Trigger::failed;
}

Trigger trigger_and_wait(const ChannelOpener& opener, NetlinkChannel& commands,
                         const Nl80211Family& family, const Nl80211Interface& interface,
                         NetlinkDeadline wait_until, std::string& error) {
    const std::string failed = "scan on " + interface.name + " failed: ";
    // Joined before the trigger, so that the end of a quick scan is not missed.
    std::unique_ptr<NetlinkChannel> events = opener();
    // A group of 0 means that there is none to join. Without the events the end of the scan could
    // not be told, so nothing is triggered.
    if (!events || family.scan_group == 0 || !events->join_group(family.scan_group)) {
        error = failed + "cannot listen for its end";
        return Trigger::failed;
    }
    // The channel list is fetched under the same limit as the wait, so a slow answer shortens the
    // time left for the scan itself.
    Message trigger = trigger_request(
        family.id, interface,
        fresh_scan_frequencies(enabled_frequencies(commands, family.id, interface, wait_until)));
    if (!trigger) {
        error = failed + "out of memory";
        return Trigger::failed;
    }
    // The empty handler is enough, as only the way the exchange ended matters.
    const Trigger taken = trigger_answer(
        commands.exchange(trigger.get(), family.id, wait_until, [](nlmsghdr*) {}), failed, error);
    if (taken != Trigger::started) return taken;
    bool aborted = false;
    // Events queue on the socket from the moment it joined, so one that came before this call is
    // still delivered. `aborted` is set by the event that ends the wait and means nothing when the
    // wait ran out.
    const bool ended = events->await_message(wait_until, [&](nlmsghdr* message) {
        return is_scan_event(message, interface.ifindex, aborted);
    });
    // Slow (passive channels, an associated radio going back to its own channel between
    // the others): what it found so far is in the results already.
    if (!ended) return Trigger::unfinished;
    if (aborted) {
        error = failed + "aborted by the kernel";
        return Trigger::failed;
    }
    return Trigger::finished;
}

// Replies collect in a local list that replaces `networks` only after a complete dump, so a broken
// one never shows as a short list.
Exchanged dump_once(NetlinkChannel& commands, std::uint16_t family,
                    const Nl80211Interface& interface, NetlinkDeadline deadline,
                    std::vector<ScanNetwork>& networks) {
    Message dump = interface_request(family, NLM_F_DUMP, NL80211_CMD_GET_SCAN, interface.ifindex);
    // Reported as a refusal with an error number, so that dump_results can put it into words like
    // one from the kernel.
    if (!dump) return {NetlinkExchange::refused, ENOMEM};
    std::vector<ScanNetwork> found;
    const Exchanged result = commands.exchange(dump.get(), family, deadline, [&](nlmsghdr* reply) {
        ScanNetwork network;
        // A reply that cannot be parsed is skipped and does not fail the dump.
        if (parse_scan_message(reply, network)) found.push_back(std::move(network));
    });
    if (result.end == NetlinkExchange::done) networks = std::move(found);
    return result;
}

// The results; a dump the kernel marked interrupted (its list changed while it sent it: a
// network may be missing or twice) is asked for once more, then taken with `interrupted` set.
bool dump_results(NetlinkChannel& commands, std::uint16_t family, const Nl80211Interface& interface,
                  NetlinkDeadline deadline, std::vector<ScanNetwork>& networks, bool& interrupted,
                  std::string& error) {
    // Each complete attempt replaces the list of the one before, so networks are not doubled. The
    // last attempt decides: if the first was interrupted and the second breaks, the call fails
    // although `networks` holds the first list, which scan then discards.
    constexpr int attempts = 2;
    Exchanged result;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        result = dump_once(commands, family, interface, deadline, networks);
        if (result.end != NetlinkExchange::done || !result.interrupted) break;
    }
    if (result.end == NetlinkExchange::done) {
        interrupted = result.interrupted;
        return true;
    }
    error = "cannot read the scan results of " + interface.name + ": " +
            (result.end == NetlinkExchange::refused ? std::strerror(result.refusal)
                                                    : "no answer from the kernel");
    return false;
}

// The interface to scan: `wanted`, or with none wanted the first station interface that is
// associated (its cached results say so), else the first one at all; null when there is none.
const Nl80211Interface* scanned_interface(NetlinkChannel& commands, std::uint16_t family,
                                          const std::vector<Nl80211Interface>& interfaces,
                                          std::string_view wanted, NetlinkDeadline deadline) {
    const std::vector<const Nl80211Interface*> candidates = station_candidates(interfaces, wanted);
    if (candidates.empty()) return nullptr;
    // A single candidate is taken without asking for its results, which saves a dump under the
    // shared deadline.
    if (candidates.size() == 1) return candidates.front();
    // A candidate whose dump fails is passed over here but can still be returned by the fallback
    // if it is the first.
    for (const Nl80211Interface* candidate : candidates) {
        std::vector<ScanNetwork> networks;
        if (dump_once(commands, family, *candidate, deadline, networks).end !=
            NetlinkExchange::done)
            continue;
        for (const ScanNetwork& network : networks)
            if (network.associated) return candidate;
    }
    return candidates.front();
}

}  // namespace

bool parse_scan_message(nlmsghdr* message, ScanNetwork& network) {
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, NL80211_CMD_NEW_SCAN_RESULTS, nl80211_attribute_policy(),
                       attributes))
        return false;
    if (!attributes[NL80211_ATTR_BSS]) return false;
    Attributes<NL80211_BSS_MAX> bss{};
    if (!parse_nest(attributes[NL80211_ATTR_BSS], bss_policy(), bss)) return false;
    // The address and the frequency are required; whatever else is missing leaves its field at its
    // default.
    if (!bss[NL80211_BSS_BSSID] || !bss[NL80211_BSS_FREQUENCY]) return false;
    const std::uint32_t freq = nla_get_u32(bss[NL80211_BSS_FREQUENCY]);
    // Checked while still unsigned, since a value beyond the range of int would not survive the
    // cast below.
    if (freq > 100000) return false;

    ScanNetwork record;
    record.bssid = format_mac(bss[NL80211_BSS_BSSID]);
    record.freq_mhz = static_cast<int>(freq);
    record.channel = channel_at(record.freq_mhz);
    if (bss[NL80211_BSS_SIGNAL_MBM]) {
        // The attribute is unsigned but holds a signed number of hundredths: 4294961946 is read as
        // -5350, or -53.5 dBm, and lround takes halves away from zero, to -54.
        const auto mbm = static_cast<std::int32_t>(nla_get_u32(bss[NL80211_BSS_SIGNAL_MBM]));
        record.signal_dbm = static_cast<int>(std::lround(mbm / millibel_per_db));
    }
    // Out of its range the driver's own measure says nothing.
    if (const std::optional<int> percent = u8_value(bss[NL80211_BSS_SIGNAL_UNSPEC]);
        percent && *percent <= max_signal_percent)
        record.signal_percent = percent;
    if (bss[NL80211_BSS_SEEN_MS_AGO])
        record.seen_ms_ago = nla_get_u32(bss[NL80211_BSS_SEEN_MS_AGO]);
    if (bss[NL80211_BSS_STATUS]) {
        const std::uint32_t status = nla_get_u32(bss[NL80211_BSS_STATUS]);
        // Membership of an ad hoc network counts as associated too; being merely authenticated
        // does not. scanned_interface uses this mark to choose among interfaces.
        record.associated =
            status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED;
    }
    // Comes after the frequency is set, because occupied_band starts from it.
    describe_network(bss, record);
    network = std::move(record);
    return true;
}

bool parse_wiphy_frequencies(nlmsghdr* message, std::vector<int>& frequencies) {
    if (!is_generic_command(message, NL80211_CMD_NEW_WIPHY)) return false;
    Attributes<NL80211_ATTR_MAX> attributes{};
    // Parsed without a policy, so sizes are not checked here; the frequency's length is tested by
    // hand further down.
    if (genlmsg_parse(message, 0, attributes.data(), NL80211_ATTR_MAX, nullptr) != 0) return false;
    // In a split dump many messages tell of other things. They are valid and add nothing.
    if (!attributes[NL80211_ATTR_WIPHY_BANDS]) return true;
    nlattr* band;
    int bands_left;
    // Three levels deep: bands, the channels of each band, the facts of each channel. A malformed
    // band or channel is skipped and the rest still read.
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
            // The length test must come before nla_get_u32, which reads four bytes unasked.
            // Channels the kernel marks disabled may not be used and are left out.
            if (!freq || nla_len(freq) != 4 || facts[NL80211_FREQUENCY_ATTR_DISABLED]) continue;
            const std::uint32_t mhz = nla_get_u32(freq);
            if (mhz > 0 && mhz < 100000) frequencies.push_back(static_cast<int>(mhz));
        }
    }
    return true;
}

// Keeps the input's order. All known channels below 6 GHz stay, and of the 6 GHz band every
// sixteenth number from 5: 37 stays, as (37 - 5) % 16 is 0, and 33 goes, as 28 % 16 is 12. Access
// points on the others can still be found through the co-located flag in trigger_request, when a
// neighbour on a lower band announces them.
std::vector<int> fresh_scan_frequencies(const std::vector<int>& enabled) {
    constexpr int psc_first = 5;
    constexpr int psc_step = 16;
    std::vector<int> chosen;
    for (int freq : enabled) {
        // Sub-GHz (S1G) channels lie off the MHz grid: the kernel refuses the whole request
        // when one is named in whole MHz.
        const std::optional<Channel> channel = channel_at(freq);
        if (!channel) continue;
        if (channel->band == WifiBand::ghz_6 &&
            (channel->number < psc_first || (channel->number - psc_first) % psc_step != 0))
            continue;
        chosen.push_back(freq);
    }
    return chosen;
}

// A message that is not new results is tried as an abort, and parse_message turns away any other
// command. The group carries the events of all interfaces, hence the comparison of the index.
// `aborted` is written only when the result is true.
bool is_scan_event(nlmsghdr* message, std::uint32_t ifindex, bool& aborted) {
    std::uint8_t command = NL80211_CMD_NEW_SCAN_RESULTS;
    if (!is_generic_command(message, command)) command = NL80211_CMD_SCAN_ABORTED;
    Attributes<NL80211_ATTR_MAX> attributes{};
    if (!parse_message(message, command, nl80211_attribute_policy(), attributes)) return false;
    if (!attributes[NL80211_ATTR_IFINDEX] ||
        nla_get_u32(attributes[NL80211_ATTR_IFINDEX]) != ifindex)
        return false;
    aborted = command == NL80211_CMD_SCAN_ABORTED;
    return true;
}

// Asks about the calling thread (pid 0). Version 3 of the interface splits the capabilities over
// two 32-bit words; CAP_NET_ADMIN is number 12, so bit 12 of the first. The effective set is the
// one the kernel checks. A failed call counts as not having it.
bool has_net_admin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective & CAP_TO_MASK(CAP_NET_ADMIN)) != 0;
}

Nl80211ScanSource::Nl80211ScanSource(ChannelOpener opener, ScanBounds bounds,
                                     std::function<bool()> may_trigger)
    : opener_(std::move(opener)), bounds_(bounds), may_trigger_(std::move(may_trigger)) {}

ScanStatus Nl80211ScanSource::scan(std::string_view wanted, ScanRequest request, ScanResult& result,
                                   std::string& error) {
    // may_trigger_ is asked only for a fresh request. If it says no, the request becomes a cached
    // one with the shorter way and its own time bound, and the result's `fresh` mark is not set.
    const bool trigger = request == ScanRequest::fresh && may_trigger_();
    const Clock::time_point deadline = Clock::now() + (trigger ? bounds_.fresh : bounds_.cached);
    ReopeningChannel commands(opener_);
    Nl80211Family family;
    // Returns with no_interface leave both `result` and `error` as they were.
    if (!commands.open() || look_up_nl80211(commands, deadline, family) != FamilyLookup::found)
        return ScanStatus::no_interface;
    std::vector<Nl80211Interface> interfaces;
    if (list_interfaces(commands, family.id, deadline, interfaces).end != NetlinkExchange::done)
        return ScanStatus::no_interface;
    const Nl80211Interface* interface =
        scanned_interface(commands, family.id, interfaces, wanted, deadline);
    if (!interface) return ScanStatus::no_interface;

    ScanResult scanned;
    if (trigger) {
        // The wait ends early by the dump's share: with 10 s in all and a share of 2 s, the scan
        // gets until 8 s and the results the rest.
        switch (trigger_and_wait(opener_, commands, family, *interface,
                                 deadline - bounds_.dump_share, error)) {
            case Trigger::finished:
                scanned.fresh = true;
                break;
            case Trigger::unfinished:
                scanned.unfinished = true;
                break;
            // trigger_and_wait goes on past `started` and never returns it; it is listed so that
            // the switch names every value. Not being allowed leads to the cached results with
            // neither mark set.
            case Trigger::started:
            case Trigger::not_allowed:
                break;
            case Trigger::failed:
                return ScanStatus::failed;
        }
    }
    if (!dump_results(commands, family.id, *interface, deadline, scanned.networks,
                      scanned.interrupted, error))
        return ScanStatus::failed;
    // Tells the caller which interface was chosen, which it cannot know when it named none.
    scanned.interface = interface->name;
    result = std::move(scanned);
    return ScanStatus::done;
}

}  // namespace airplot
