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
constexpr std::uint8_t ht_operation_id = 61;
constexpr std::uint8_t rsn_id = 48;
constexpr std::uint8_t vht_operation_id = 192;
constexpr std::uint8_t vendor_id = 221;
constexpr std::uint8_t extension_id = 255;
constexpr std::uint8_t he_operation_extension = 36;

constexpr std::array<std::uint8_t, 3> ieee_oui = {0x00, 0x0f, 0xac};
constexpr std::array<std::uint8_t, 3> microsoft_oui = {0x00, 0x50, 0xf2};
constexpr std::uint8_t wpa_vendor_type = 1;
// Key managements of the RSN element that mean WPA3 Personal: SAE, FT over SAE, and both
// with the larger key.
constexpr std::array<std::uint8_t, 4> sae_key_managements = {8, 9, 24, 25};

constexpr int primary_width_mhz = 20;

std::uint16_t little_u16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool has_oui(Bytes bytes, std::size_t at, const std::array<std::uint8_t, 3>& oui) {
    return bytes.size() >= at + 3 && std::equal(oui.begin(), oui.end(), bytes.begin() + at);
}

// RSN: version, group cipher, the pairwise ciphers and the key managements, each list with
// its count. False when the element is cut short before the key managements.
bool read_rsn(Bytes body, bool& sae) {
    std::size_t at = 2 + 4;  // version, group cipher
    if (body.size() < at + 2) return false;
    const std::size_t pairwise = little_u16(body, at);
    at += 2 + 4 * pairwise;
    if (body.size() < at + 2) return false;
    const std::size_t managements = little_u16(body, at);
    at += 2;
    if (body.size() < at + 4 * managements) return false;
    for (std::size_t i = 0; i < managements; ++i, at += 4) {
        if (!has_oui(body, at, ieee_oui)) continue;
        const std::uint8_t type = body[at + 3];
        if (std::find(sae_key_managements.begin(), sae_key_managements.end(), type) !=
            sae_key_managements.end())
            sae = true;
    }
    return true;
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

void read_element(std::uint8_t id, Bytes body, ElementFacts& facts) {
    switch (id) {
        case ssid_id:
            if (!facts.ssid) facts.ssid = std::string(body.begin(), body.end());
            break;
        case rsn_id: {
            bool sae = false;
            if (read_rsn(body, sae)) {
                facts.rsn = true;
                facts.rsn_sae = facts.rsn_sae || sae;
            }
            break;
        }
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
            if (!body.empty() && body[0] == he_operation_extension)
                read_he_operation(body.subspan(1), facts);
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
    if (facts.rsn) return facts.rsn_sae ? Security::wpa3 : Security::wpa2;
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
