// SPDX-License-Identifier: MIT
#include "app/scan/information_elements.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/radio/channels.h"
#include "app/radio/ssid.h"

namespace airplot {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t ssid_id = 0;
constexpr std::uint8_t bss_load_id = 11;
constexpr std::uint8_t ht_operation_id = 61;
constexpr std::uint8_t rsn_id = 48;
constexpr std::uint8_t vht_operation_id = 192;
constexpr std::uint8_t vendor_id = 221;
constexpr std::uint8_t extension_id = 255;
constexpr std::uint8_t he_operation_extension = 36;
constexpr std::uint8_t eht_operation_extension = 106;

constexpr std::array<std::uint8_t, 3> ieee_oui = {0x00, 0x0f, 0xac};
constexpr std::array<std::uint8_t, 3> microsoft_oui = {0x00, 0x50, 0xf2};
constexpr std::uint8_t wpa_vendor_type = 1;

// The key managements of the RSN element (00:0f:ac suite types) that are a way to join a
// network, and what each one makes of it. TDLS, peer keys and PASN set up links between
// stations or keys before joining; they say nothing of the network.
struct KeyManagement {
    std::uint8_t type;
    Security security;
};
constexpr KeyManagement key_managements[] = {
    {1, Security::wpa2_enterprise},   // 802.1X
    {2, Security::wpa2},              // PSK
    {3, Security::wpa2_enterprise},   // FT over 802.1X
    {4, Security::wpa2},              // FT with PSK
    {5, Security::wpa2_enterprise},   // 802.1X, SHA-256
    {6, Security::wpa2},              // PSK, SHA-256
    {8, Security::wpa3},              // SAE
    {9, Security::wpa3},              // FT over SAE
    {11, Security::wpa2_enterprise},  // 802.1X, Suite B with SHA-256
    {12, Security::wpa3_enterprise},  // 802.1X, Suite B 192-bit
    {13, Security::wpa3_enterprise},  // FT over 802.1X, Suite B 192-bit (SHA-384)
    {14, Security::wpa2_enterprise},  // FILS, SHA-256 (keys from an authentication server)
    {15, Security::wpa2_enterprise},  // FILS, SHA-384
    {16, Security::wpa2_enterprise},  // FT over FILS, SHA-256
    {17, Security::wpa2_enterprise},  // FT over FILS, SHA-384
    {18, Security::owe},              // OWE
    {19, Security::wpa2},             // FT with PSK, SHA-384
    {20, Security::wpa2},             // PSK, SHA-384
    {22, Security::wpa2_enterprise},  // FT over 802.1X, SHA-384
    {23, Security::wpa2_enterprise},  // 802.1X, SHA-384
    {24, Security::wpa3},             // SAE with the larger key (SAE-EXT-KEY)
    {25, Security::wpa3},             // FT over SAE with the larger key
};
// An RSN element that ends before its key managements offers 802.1X.
constexpr std::uint8_t default_key_management = 1;

constexpr std::size_t rsn_version_bytes = 2;
constexpr std::size_t suite_bytes = 4;
constexpr std::size_t suite_count_bytes = 2;

constexpr int primary_width_mhz = 20;

std::uint16_t little_u16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool has_oui(Bytes bytes, std::size_t at, const std::array<std::uint8_t, 3>& oui) {
    return bytes.size() >= at + 3 && std::equal(oui.begin(), oui.end(), bytes.begin() + at);
}

// Where several labels apply (a transition network offers PSK and SAE), the strongest names it.
int strength(Security security) {
    switch (security) {
        case Security::open:
            return 0;
        case Security::wep:
            return 1;
        case Security::wpa:
            return 2;
        case Security::owe:
            return 3;
        case Security::wpa2:
            return 4;
        case Security::wpa2_enterprise:
            return 5;
        case Security::wpa3:
            return 6;
        case Security::wpa3_enterprise:
            return 7;
    }
    return 0;
}

std::optional<Security> stronger(std::optional<Security> a, std::optional<Security> b) {
    if (!a) return b;
    if (!b) return a;
    return strength(*b) > strength(*a) ? b : a;
}

std::optional<Security> key_management_security(std::uint8_t type) {
    for (const KeyManagement& management : key_managements)
        if (management.type == type) return management.security;
    return std::nullopt;
}

// A suite list at `at`: its count, then that many suites. Moves `at` past it and gives the
// suites; false when the element ends inside it.
bool read_suite_list(Bytes body, std::size_t& at, Bytes& suites) {
    if (body.size() < at + suite_count_bytes) return false;
    const std::size_t count = little_u16(body, at);
    at += suite_count_bytes;
    if (body.size() - at < count * suite_bytes) return false;
    suites = body.subspan(at, count * suite_bytes);
    at += suites.size();
    return true;
}

// RSN: version, group cipher, the pairwise ciphers and the key managements, then fields the
// label does not need. The element may end after the version, the group cipher or the
// pairwise list, the rest taking the standard's defaults (CCMP, 802.1X); one cut short inside
// a field is malformed (none). The strongest key management names the network; RSN with none
// that is a way to join is WPA2.
std::optional<Security> read_rsn(Bytes body) {
    const Security by_default = *key_management_security(default_key_management);
    std::size_t at = rsn_version_bytes;
    if (body.size() < at) return std::nullopt;
    if (body.size() == at) return by_default;
    at += suite_bytes;  // the group cipher
    if (body.size() < at) return std::nullopt;
    if (body.size() == at) return by_default;
    Bytes suites;
    if (!read_suite_list(body, at, suites)) return std::nullopt;  // the pairwise ciphers
    if (body.size() == at) return by_default;
    if (!read_suite_list(body, at, suites)) return std::nullopt;  // the key managements
    std::optional<Security> security;
    for (std::size_t at_suite = 0; at_suite < suites.size(); at_suite += suite_bytes)
        if (has_oui(suites, at_suite, ieee_oui))
            security = stronger(security, key_management_security(suites[at_suite + 3]));
    return security.value_or(Security::wpa2);
}

void take_width(ElementFacts& facts, int width_mhz, std::optional<int> center_channel) {
    if (facts.width_mhz && *facts.width_mhz >= width_mhz) return;
    facts.width_mhz = width_mhz;
    if (center_channel) facts.center_channel = center_channel;
}

// HT operation: the primary channel, then secondary channel offset (bits 0-1) and whether
// the wider channel is in use (bit 2).
void read_ht_operation(Bytes body, ElementFacts& facts) {
    if (body.size() < 2) return;
    const int offset = body[1] & 0x03;
    const bool wide = (body[1] & 0x04) != 0;
    if (wide && (offset == 1 || offset == 3)) {
        facts.ht_secondary = offset == 1 ? 1 : -1;
        take_width(facts, 40, std::nullopt);
    } else {
        take_width(facts, primary_width_mhz, std::nullopt);
    }
}

// VHT operation: width 1 is 80 MHz around segment 0, or 160 MHz when segment 1 lies 8
// channels from it (its centre), or 80+80 further off (counted as 160); widths 2 and 3 are the
// older way of saying 160 and 80+80.
void read_vht_operation(Bytes body, ElementFacts& facts) {
    if (body.size() < 3) return;
    const int width = body[0];
    const int segment0 = body[1];
    const int segment1 = body[2];
    if (width == 1) {
        if (segment1 == 0) {
            take_width(facts, 80, segment0);
        } else if (std::abs(segment1 - segment0) == 8) {
            take_width(facts, 160, segment1);
        } else {
            take_width(facts, 160, std::nullopt);
        }
    } else if (width == 2) {
        take_width(facts, 160, segment0);
    } else if (width == 3) {
        take_width(facts, 160, std::nullopt);
    }
}

// HE operation (an extension element): parameters (3 bytes), colour (1), basic rates (2), then
// VHT operation (3, when bit 14 says so), a co-hosted BSS (1, bit 15) and 6 GHz operation (5,
// bit 17): primary channel, control with the width in bits 0-1, two segment centres.
void read_he_operation(Bytes body, ElementFacts& facts) {
    if (body.size() < 6) return;
    const std::uint32_t parameters = body[0] | (body[1] << 8) | (body[2] << 16);
    std::size_t at = 6;
    if (parameters & (1u << 14)) at += 3;
    if (parameters & (1u << 15)) at += 1;
    if (!(parameters & (1u << 17)) || body.size() < at + 5) return;
    const int width = body[at + 1] & 0x03;
    const int segment0 = body[at + 2];
    const int segment1 = body[at + 3];
    if (width == 3) {
        take_width(facts, 160, segment1 != 0 ? segment1 : segment0);
    } else {
        take_width(facts, primary_width_mhz << width, segment0);
    }
}

// EHT operation (an extension element): parameters (bit 0: the operation information follows),
// the basic EHT-MCS and NSS set (4 bytes), then that information: the width in bits 0-2 of
// its control (20 MHz doubled that many times, up to 320), the centre of the primary 80 MHz or
// of a narrower width (segment 0) and the centre of a 160 or 320 MHz width (segment 1).
void read_eht_operation(Bytes body, ElementFacts& facts) {
    constexpr std::size_t information_at = 5;
    constexpr int widest = 4;  // 320 MHz
    if (body.size() < information_at + 3 || !(body[0] & 0x01)) return;
    const int width = body[information_at] & 0x07;
    if (width > widest) return;
    const int segment0 = body[information_at + 1];
    const int segment1 = body[information_at + 2];
    const int width_mhz = primary_width_mhz << width;
    take_width(facts, width_mhz, width_mhz >= 160 && segment1 != 0 ? segment1 : segment0);
}

// BSS Load: station count (2 bytes), channel utilisation (1), admission capacity (2).
void read_bss_load(Bytes body, ElementFacts& facts) {
    constexpr std::size_t utilisation_at = 2;
    if (body.size() > utilisation_at && !facts.channel_utilisation)
        facts.channel_utilisation = body[utilisation_at];
}

void read_extension(Bytes body, ElementFacts& facts) {
    if (body.empty()) return;
    if (body[0] == he_operation_extension) read_he_operation(body.subspan(1), facts);
    if (body[0] == eht_operation_extension) read_eht_operation(body.subspan(1), facts);
}

void read_element(std::uint8_t id, Bytes body, ElementFacts& facts) {
    switch (id) {
        case ssid_id:
            if (!facts.ssid) facts.ssid = std::string(body.begin(), body.end());
            break;
        case rsn_id:
            facts.rsn = stronger(facts.rsn, read_rsn(body));
            break;
        case bss_load_id:
            read_bss_load(body, facts);
            break;
        case vendor_id:
            if (has_oui(body, 0, microsoft_oui) && body.size() >= 4 && body[3] == wpa_vendor_type)
                facts.wpa = true;
            break;
        case ht_operation_id:
            read_ht_operation(body, facts);
            break;
        case vht_operation_id:
            read_vht_operation(body, facts);
            break;
        case extension_id:
            read_extension(body, facts);
            break;
        default:
            break;
    }
}

}  // namespace

const char* security_text(Security security) {
    switch (security) {
        case Security::open:
            return "open";
        case Security::wep:
            return "WEP";
        case Security::wpa:
            return "WPA";
        case Security::wpa2:
            return "WPA2";
        case Security::wpa3:
            return "WPA3";
        case Security::owe:
            return "OWE";
        case Security::wpa2_enterprise:
            return "WPA2-Enterprise";
        case Security::wpa3_enterprise:
            return "WPA3-Enterprise";
    }
    return "?";
}

ElementFacts parse_information_elements(Bytes elements) {
    ElementFacts facts;
    std::size_t at = 0;
    while (at + 2 <= elements.size()) {
        const std::uint8_t id = elements[at];
        const std::size_t length = elements[at + 1];
        if (at + 2 + length > elements.size()) break;
        read_element(id, elements.subspan(at + 2, length), facts);
        at += 2 + length;
    }
    return facts;
}

Security security_of(const ElementFacts& facts, bool privacy) {
    if (facts.rsn) return *facts.rsn;
    if (facts.wpa) return Security::wpa;
    return privacy ? Security::wep : Security::open;
}

std::string shown_ssid(std::string_view raw, bool& hidden) {
    hidden = hidden_ssid(raw);
    return airplot::shown_ssid(raw);
}

OccupiedBand occupied_band(int freq_mhz, const ElementFacts& facts) {
    OccupiedBand band{freq_mhz, facts.width_mhz.value_or(primary_width_mhz)};
    if (band.width_mhz <= primary_width_mhz) return band;
    const std::optional<Channel> primary = channel_at(freq_mhz);
    if (facts.center_channel && primary && primary->band != WifiBand::ghz_2_4) {
        // The centre channel counts on the primary's own raster.
        band.center_mhz =
            freq_mhz + (*facts.center_channel - primary->number) * channel_spacing_mhz;
    } else if (band.width_mhz == 40 && facts.ht_secondary != 0) {
        band.center_mhz = freq_mhz + facts.ht_secondary * primary_width_mhz / 2;
    } else if (!facts.center_channel) {
        // A width without its centre (80+80): only the primary is certain.
        band.width_mhz = primary_width_mhz;
    }
    return band;
}

}  // namespace airplot
