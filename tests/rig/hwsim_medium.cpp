// SPDX-License-Identifier: MIT
// The radio rig's wireless medium: a user-space stand-in for the air between mac80211_hwsim's
// simulated radios, in the manner of wmediumd but small. It registers with hwsim over the
// MAC80211_HWSIM generic netlink family, after which the kernel hands it every frame any radio
// sends instead of delivering the frame itself. The medium passes each frame on to every other
// radio with the signal (in dBm) that the case has set for that pair of radios, or not at all
// where the case has dropped the link, and reports the transmission back to the sender,
// acknowledged when the frame's receiver heard it. A link may also lose a share of the frames
// at random: a frame that wants an acknowledgement is then tried again at the rates and as
// often as the sender's rate table allows, and reported with the attempts it took (mac80211
// counts the extra ones as retries) or, when every attempt was lost, unacknowledged (a failed
// frame).
//
//   hwsim_medium serve SOCKET [--radios N] [--signal DBM] [--seed N]
//       become the medium for radios 0 .. N-1 (default 4), every link at DBM (default -40),
//       losses drawn from the seed N (default 1); take commands on the UNIX stream socket
//       SOCKET. Runs until killed.
//   hwsim_medium ctl SOCKET COMMAND...
//       send one command, print the reply; exit status 0 when the reply starts with "ok".
//
// Commands (radios by index: the NN of hwsim's permanent address 02:00:00:00:NN:00; "*" is
// every radio):
//   signal RX TX DBM      frames from TX reach RX at DBM (-128 .. 127)
//   drop RX TX on|off     frames from TX do not reach RX at all (a dead spot), or do again
//   loss RX TX PERCENT    each attempt of a frame from TX to RX is lost with this chance (0-100)
//   loss-below DBM PERCENT
//                         on every link whose signal is set below DBM, attempts are lost with
//                         this chance instead of the link's own (PERCENT 0: no such rule)
//   show                  the signal table, the dropped links, the losses and the addresses
//   stats                 frames seen, delivered, acknowledged and dropped, attempts lost,
//                         retries, failed frames, and the probe requests each radio sent
//
// hwsim names a radio in its messages by the permanent address with bit 0x40 of the first byte
// set (42:00:00:00:NN:00); the medium answers in whatever form the kernel used, and learns each
// radio's interface addresses from the frames it sends, for the acknowledgement.
#include <errno.h>
#include <netlink/attr.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// From the kernel's drivers/net/wireless/virtual/mac80211_hwsim.h (not a uapi header).
enum : std::uint8_t {
    HWSIM_CMD_REGISTER = 1,
    HWSIM_CMD_FRAME = 2,
    HWSIM_CMD_TX_INFO_FRAME = 3,
};
enum : int {
    HWSIM_ATTR_ADDR_RECEIVER = 1,
    HWSIM_ATTR_ADDR_TRANSMITTER = 2,
    HWSIM_ATTR_FRAME = 3,
    HWSIM_ATTR_FLAGS = 4,
    HWSIM_ATTR_RX_RATE = 5,
    HWSIM_ATTR_SIGNAL = 6,
    HWSIM_ATTR_TX_INFO = 7,
    HWSIM_ATTR_COOKIE = 8,
    HWSIM_ATTR_FREQ = 19,
    HWSIM_ATTR_MAX = 40,
};
enum : std::uint32_t {
    HWSIM_TX_CTL_REQ_TX_STATUS = 1u << 0,
    HWSIM_TX_CTL_NO_ACK = 1u << 1,
    HWSIM_TX_STAT_ACK = 1u << 2,
};
struct HwsimTxRate {
    std::int8_t idx;
    std::uint8_t count;
} __attribute__((packed));
constexpr int max_tx_rates = 4;  // IEEE80211_TX_MAX_RATES

using Mac = std::array<std::uint8_t, 6>;

std::string mac_text(const Mac& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// A radio's index from the address hwsim gives it: 02:00:00:HH:LL:00, with or without 0x40.
int radio_index(const Mac& mac) {
    if ((mac[0] & ~0x40) != 0x02 || mac[1] != 0 || mac[2] != 0 || mac[5] != 0) return -1;
    return mac[3] << 8 | mac[4];
}

// An 802.11 probe request: a management frame (type 0) of subtype 4.
bool is_probe_request(const std::uint8_t* frame, int length) {
    return length >= 2 && (frame[0] & 0x0c) == 0x00 && (frame[0] & 0xf0) == 0x40;
}

struct Medium {
    int radios = 4;
    std::vector<std::vector<int>> signal;    // [rx][tx], dBm
    std::vector<std::vector<bool>> dropped;  // [rx][tx]
    std::vector<std::vector<int>> loss;      // [rx][tx], percent of attempts lost
    // Links set below `weak_dbm` lose `weak_percent` instead (0: no such rule).
    int weak_dbm = -128;
    int weak_percent = 0;
    std::uint32_t random = 1;
    std::vector<unsigned long> probes;  // probe requests sent, by radio
    std::vector<Mac> hwsim_address;     // as the kernel names the radio, once seen
    std::vector<bool> seen;
    std::map<Mac, int> owner;  // interface address -> radio
    unsigned long frames = 0, deliveries = 0, acked = 0, unacked = 0, lost = 0, errors = 0;
    unsigned long attempts_lost = 0, retries = 0;
    nl_sock* sock = nullptr;
    int family = -1;

    void resize(int count, int dbm) {
        radios = count;
        signal.assign(count, std::vector<int>(count, dbm));
        dropped.assign(count, std::vector<bool>(count, false));
        loss.assign(count, std::vector<int>(count, 0));
        hwsim_address.assign(count, Mac{});
        seen.assign(count, false);
        probes.assign(count, 0);
    }

    int loss_percent(int rx, int tx) const {
        return weak_percent > 0 && signal[rx][tx] < weak_dbm ? weak_percent : loss[rx][tx];
    }

    // One attempt from TX heard by RX; xorshift32, so that a seed gives the same run again.
    bool heard(int rx, int tx) {
        const int percent = loss_percent(rx, tx);
        if (percent <= 0) return true;
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        if (static_cast<int>(random % 100) >= percent) return true;
        ++attempts_lost;
        return false;
    }

    // The attempts of a frame to its receiver, at the sender's rates in turn, until one is
    // heard; `rates` then tells the attempts used, as the kernel expects the report. False
    // when every attempt was lost (the rates stay as given: all of them were tried).
    bool attempts_heard(int rx, int tx, HwsimTxRate* rates) {
        if (rates[0].idx < 0) return heard(rx, tx);
        int tries = 0;
        for (int i = 0; i < max_tx_rates && rates[i].idx >= 0; ++i) {
            for (int attempt = 1; attempt <= std::max<int>(rates[i].count, 1); ++attempt) {
                ++tries;
                if (!heard(rx, tx)) continue;
                rates[i].count = static_cast<std::uint8_t>(attempt);
                for (int j = i + 1; j < max_tx_rates; ++j) rates[j] = HwsimTxRate{-1, 0};
                retries += static_cast<unsigned long>(tries - 1);
                return true;
            }
        }
        retries += static_cast<unsigned long>(std::max(tries - 1, 0));
        return false;
    }

    // `mac` with the radio's index put in, in the same form as `like`.
    static Mac address_of(int radio, const Mac& like) {
        Mac mac = like;
        mac[3] = static_cast<std::uint8_t>(radio >> 8);
        mac[4] = static_cast<std::uint8_t>(radio);
        return mac;
    }

    // The radio a frame's receiver address belongs to, or -1.
    int radio_of(const Mac& address) const {
        auto known = owner.find(address);
        if (known != owner.end()) return known->second;
        int index = radio_index(address);
        return index >= 0 && index < radios ? index : -1;
    }

    bool send(nl_msg* msg) {
        int sent = nl_send_auto(sock, msg);
        nlmsg_free(msg);
        if (sent < 0) ++errors;
        return sent >= 0;
    }

    void frame(nlattr** attrs) {
        if (!attrs[HWSIM_ATTR_ADDR_TRANSMITTER] || !attrs[HWSIM_ATTR_FRAME] ||
            !attrs[HWSIM_ATTR_FLAGS] || !attrs[HWSIM_ATTR_TX_INFO] || !attrs[HWSIM_ATTR_COOKIE])
            return;
        ++frames;
        Mac transmitter{};
        if (nla_len(attrs[HWSIM_ATTR_ADDR_TRANSMITTER]) < 6) return;
        std::memcpy(transmitter.data(), nla_data(attrs[HWSIM_ATTR_ADDR_TRANSMITTER]), 6);
        const int tx = radio_index(transmitter);
        if (tx < 0 || tx >= radios) return;
        hwsim_address[tx] = transmitter;
        seen[tx] = true;

        const auto* frame = static_cast<const std::uint8_t*>(nla_data(attrs[HWSIM_ATTR_FRAME]));
        const int frame_length = nla_len(attrs[HWSIM_ATTR_FRAME]);
        const std::uint32_t flags = nla_get_u32(attrs[HWSIM_ATTR_FLAGS]);
        HwsimTxRate rates[max_tx_rates];
        std::memset(rates, 0xff, sizeof rates);
        std::memcpy(rates, nla_data(attrs[HWSIM_ATTR_TX_INFO]),
                    std::min<std::size_t>(sizeof rates, nla_len(attrs[HWSIM_ATTR_TX_INFO])));
        const bool has_freq = attrs[HWSIM_ATTR_FREQ] != nullptr;
        const std::uint32_t freq = has_freq ? nla_get_u32(attrs[HWSIM_ATTR_FREQ]) : 0;

        // 802.11 header: frame control (2), duration (2), addr1 (receiver), addr2 (sender).
        Mac addr1{};
        bool group = true;
        if (frame_length >= 16) {
            std::memcpy(addr1.data(), frame + 4, 6);
            group = (addr1[0] & 1) != 0;
            Mac addr2{};
            std::memcpy(addr2.data(), frame + 10, 6);
            if (!(addr2[0] & 1)) owner[addr2] = tx;
        }
        const int rx_rate = rates[0].idx >= 0 ? rates[0].idx : 0;
        if (is_probe_request(frame, frame_length)) ++probes[tx];

        const int destination = group ? -1 : radio_of(addr1);
        const bool wants_ack = !(flags & HWSIM_TX_CTL_NO_ACK) && !group;
        // The receiver's attempts decide the acknowledgement; the others hear it once or not.
        bool destination_heard = false;
        if (destination >= 0 && wants_ack && !dropped[destination][tx])
            destination_heard = attempts_heard(destination, tx, rates);
        bool delivered_to_destination = false;
        bool delivered_at_all = false;
        int ack_signal = -40;
        for (int rx = 0; rx < radios; ++rx) {
            if (rx == tx) continue;
            const bool lost_here =
                rx == destination && wants_ack ? !destination_heard : !heard(rx, tx);
            if (dropped[rx][tx] || lost_here) {
                ++lost;
                continue;
            }
            nl_msg* msg = nlmsg_alloc();
            if (!msg) continue;
            genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_REQUEST, HWSIM_CMD_FRAME,
                        1);
            Mac receiver = address_of(rx, transmitter);
            nla_put(msg, HWSIM_ATTR_ADDR_RECEIVER, 6, receiver.data());
            nla_put(msg, HWSIM_ATTR_FRAME, frame_length, frame);
            nla_put_u32(msg, HWSIM_ATTR_RX_RATE, static_cast<std::uint32_t>(rx_rate));
            nla_put_u32(msg, HWSIM_ATTR_SIGNAL, static_cast<std::uint32_t>(signal[rx][tx]));
            if (has_freq) nla_put_u32(msg, HWSIM_ATTR_FREQ, freq);
            if (send(msg)) {
                ++deliveries;
                delivered_at_all = true;
                if (rx == destination) {
                    delivered_to_destination = true;
                    ack_signal = signal[tx][rx];
                }
            }
        }

        // The sender's report: acknowledged when the frame wanted an acknowledgement and its
        // receiver heard it (an unknown receiver counts as heard when any radio heard it).
        std::uint32_t status = flags;
        const bool ack =
            wants_ack && (destination >= 0 ? delivered_to_destination : delivered_at_all);
        if (ack) {
            status |= HWSIM_TX_STAT_ACK;
            ++acked;
            if (destination < 0) {
                rates[0].count = 1;
                for (int i = 1; i < max_tx_rates; ++i) rates[i] = HwsimTxRate{-1, 0};
            }
        } else if (wants_ack) {
            ++unacked;
        }
        nl_msg* msg = nlmsg_alloc();
        if (!msg) return;
        genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_REQUEST,
                    HWSIM_CMD_TX_INFO_FRAME, 1);
        nla_put(msg, HWSIM_ATTR_ADDR_TRANSMITTER, 6, transmitter.data());
        nla_put_u32(msg, HWSIM_ATTR_FLAGS, status);
        nla_put_u32(msg, HWSIM_ATTR_SIGNAL, static_cast<std::uint32_t>(ack_signal));
        nla_put(msg, HWSIM_ATTR_TX_INFO, sizeof rates, rates);
        nla_put_u64(msg, HWSIM_ATTR_COOKIE, nla_get_u64(attrs[HWSIM_ATTR_COOKIE]));
        if (has_freq) nla_put_u32(msg, HWSIM_ATTR_FREQ, freq);
        send(msg);
    }

    // "a,b,c,d": the probe requests of radio 0, 1, ...
    std::string probe_counts() const {
        std::string text;
        for (int radio = 0; radio < radios; ++radio) {
            if (radio) text += ',';
            text += std::to_string(probes[radio]);
        }
        return text;
    }

    static bool number_in(const std::string& word, long low, long high, int& value) {
        char* end = nullptr;
        const long number = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || number < low || number > high) return false;
        value = static_cast<int>(number);
        return true;
    }

    // Radio indices named by `word`: one index or "*".
    bool radios_named(const std::string& word, std::vector<int>& out) const {
        out.clear();
        if (word == "*") {
            for (int i = 0; i < radios; ++i) out.push_back(i);
            return true;
        }
        char* end = nullptr;
        long index = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end || index < 0 || index >= radios) return false;
        out.push_back(static_cast<int>(index));
        return true;
    }

    std::string command(const std::string& line) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) return "error: empty command";
        std::vector<int> rxs, txs;
        if ((w[0] == "signal" || w[0] == "drop") && w.size() == 4) {
            if (!radios_named(w[1], rxs) || !radios_named(w[2], txs)) return "error: no such radio";
            if (w[0] == "signal") {
                char* end = nullptr;
                long dbm = std::strtol(w[3].c_str(), &end, 10);
                if (w[3].empty() || *end || dbm < -128 || dbm > 127)
                    return "error: signal wants -128 .. 127 dBm";
                for (int rx : rxs)
                    for (int tx : txs) signal[rx][tx] = static_cast<int>(dbm);
            } else {
                if (w[3] != "on" && w[3] != "off") return "error: drop wants on or off";
                for (int rx : rxs)
                    for (int tx : txs) dropped[rx][tx] = w[3] == "on";
            }
            return "ok";
        }
        if (w[0] == "loss" && w.size() == 4) {
            if (!radios_named(w[1], rxs) || !radios_named(w[2], txs)) return "error: no such radio";
            int percent = 0;
            if (!number_in(w[3], 0, 100, percent)) return "error: loss wants 0 .. 100 percent";
            for (int rx : rxs)
                for (int tx : txs) loss[rx][tx] = percent;
            return "ok";
        }
        if (w[0] == "loss-below" && w.size() == 3) {
            int dbm = 0, percent = 0;
            if (!number_in(w[1], -128, 127, dbm)) return "error: loss-below wants -128 .. 127 dBm";
            if (!number_in(w[2], 0, 100, percent))
                return "error: loss-below wants 0 .. 100 percent";
            weak_dbm = dbm;
            weak_percent = percent;
            return "ok";
        }
        if (w[0] == "show" && w.size() == 1) {
            std::string text = "ok\n";
            for (int rx = 0; rx < radios; ++rx) {
                text += "rx " + std::to_string(rx) + ":";
                for (int tx = 0; tx < radios; ++tx) {
                    if (tx == rx)
                        text += "    -";
                    else if (dropped[rx][tx])
                        text += " drop";
                    else {
                        char cell[8];
                        std::snprintf(cell, sizeof cell, " %4d", signal[rx][tx]);
                        text += cell;
                    }
                }
                text += seen[rx] ? "  hwsim " + mac_text(hwsim_address[rx]) : "  (silent)";
                text += "\n";
            }
            for (int rx = 0; rx < radios; ++rx)
                for (int tx = 0; tx < radios; ++tx)
                    if (loss[rx][tx] > 0)
                        text += "loss rx " + std::to_string(rx) + " tx " + std::to_string(tx) +
                                " " + std::to_string(loss[rx][tx]) + "%\n";
            if (weak_percent > 0)
                text += "loss below " + std::to_string(weak_dbm) + " dBm " +
                        std::to_string(weak_percent) + "%\n";
            for (const auto& [mac, radio] : owner)
                text += "address " + mac_text(mac) + " radio " + std::to_string(radio) + "\n";
            return text;
        }
        if (w[0] == "stats" && w.size() == 1) {
            return "ok frames=" + std::to_string(frames) +
                   " deliveries=" + std::to_string(deliveries) + " acked=" + std::to_string(acked) +
                   " unacked=" + std::to_string(unacked) + " lost=" + std::to_string(lost) +
                   " errors=" + std::to_string(errors) +
                   " attempts_lost=" + std::to_string(attempts_lost) +
                   " retries=" + std::to_string(retries) + " probes=" + probe_counts();
        }
        return "error: unknown command '" + line + "'";
    }
};

Medium medium;

int on_message(nl_msg* msg, void*) {
    nlmsghdr* header = nlmsg_hdr(msg);
    auto* genl = static_cast<genlmsghdr*>(nlmsg_data(header));
    if (genl->cmd != HWSIM_CMD_FRAME) return NL_SKIP;
    nlattr* attrs[HWSIM_ATTR_MAX + 1];
    if (genlmsg_parse(header, 0, attrs, HWSIM_ATTR_MAX, nullptr) < 0) return NL_SKIP;
    medium.frame(attrs);
    return NL_SKIP;
}

// The kernel's complaints about single frames (a receiver gone, a channel left) are no reason
// to stop.
int on_error(sockaddr_nl*, nlmsgerr*, void*) {
    ++medium.errors;
    return NL_SKIP;
}

int listen_on(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path.c_str());
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, 8) < 0)
        return -1;
    return fd;
}

void serve_client(int listener) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string line;
    char c;
    while (line.size() < 4096 && read(client, &c, 1) == 1 && c != '\n') line += c;
    std::string reply = medium.command(line) + "\n";
    ssize_t ignored = write(client, reply.data(), reply.size());
    (void)ignored;
    close(client);
}

int serve(const std::string& path, int radios, int dbm, std::uint32_t seed) {
    medium.resize(radios, dbm);
    medium.random = seed ? seed : 1;
    medium.sock = nl_socket_alloc();
    if (!medium.sock || genl_connect(medium.sock) < 0) {
        std::fprintf(stderr, "hwsim_medium: no generic netlink socket\n");
        return 1;
    }
    medium.family = genl_ctrl_resolve(medium.sock, "MAC80211_HWSIM");
    if (medium.family < 0) {
        std::fprintf(stderr,
                     "hwsim_medium: no MAC80211_HWSIM family (is mac80211_hwsim loaded?)\n");
        return 1;
    }
    nl_socket_set_buffer_size(medium.sock, 4 << 20, 4 << 20);
    // Registering is answered with an acknowledgement, or an error when another medium is
    // registered already; frames that come before the answer are lost, as in the air.
    nl_msg* msg = nlmsg_alloc();
    genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, medium.family, 0, NLM_F_REQUEST | NLM_F_ACK,
                HWSIM_CMD_REGISTER, 1);
    int sent = nl_send_auto(medium.sock, msg);
    nlmsg_free(msg);
    if (sent >= 0) sent = nl_wait_for_ack(medium.sock);
    if (sent < 0) {
        std::fprintf(stderr, "hwsim_medium: register failed: %s\n", nl_geterror(sent));
        return 1;
    }
    nl_socket_disable_seq_check(medium.sock);
    nl_socket_disable_auto_ack(medium.sock);
    nl_socket_modify_cb(medium.sock, NL_CB_VALID, NL_CB_CUSTOM, on_message, nullptr);
    nl_socket_modify_err_cb(medium.sock, NL_CB_CUSTOM, on_error, nullptr);
    int listener = listen_on(path);
    if (listener < 0) {
        std::fprintf(stderr, "hwsim_medium: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "hwsim_medium: medium for %d radios, links at %d dBm, control %s\n",
                 radios, dbm, path.c_str());
    pollfd fds[2] = {{nl_socket_get_fd(medium.sock), POLLIN, 0}, {listener, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents) {
            int received = nl_recvmsgs_default(medium.sock);
            if (received < 0 && received != -NLE_NOMEM && received != -NLE_AGAIN &&
                received != -NLE_INTR)
                ++medium.errors;
        }
        if (fds[1].revents) serve_client(listener);
    }
}

int control(const std::string& path, const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        std::fprintf(stderr, "hwsim_medium: no medium at %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 2;
    }
    std::string request = line + "\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 2;
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
    close(fd);
    std::fputs(reply.c_str(), stdout);
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: hwsim_medium serve SOCKET [--radios N] [--signal DBM] [--seed N]\n"
                 "       hwsim_medium ctl SOCKET COMMAND...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode == "serve") {
        int radios = 4, dbm = -40;
        std::uint32_t seed = 1;
        for (int i = 3; i < argc; ++i) {
            std::string option = argv[i];
            if (option == "--radios" && i + 1 < argc)
                radios = std::atoi(argv[++i]);
            else if (option == "--signal" && i + 1 < argc)
                dbm = std::atoi(argv[++i]);
            else if (option == "--seed" && i + 1 < argc)
                seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            else
                return usage();
        }
        if (radios < 2 || radios > 64) return usage();
        return serve(path, radios, dbm, seed);
    }
    if (mode == "ctl" && argc >= 4) {
        std::string line;
        for (int i = 3; i < argc; ++i) line += (i > 3 ? " " : "") + std::string(argv[i]);
        return control(path, line);
    }
    return usage();
}
