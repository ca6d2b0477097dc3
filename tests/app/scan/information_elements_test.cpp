// SPDX-License-Identifier: MIT
// Information elements as access points send them, read for the name, the security and the
// width; a table of cases each.
#include "app/scan/information_elements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using airplot::ElementFacts;
using airplot::Security;
using Bytes = std::vector<std::uint8_t>;

Bytes element(std::uint8_t id, const Bytes& body) {
    // Sized first: GCC 12 misreads an insert into a two-byte vector as out of bounds.
    Bytes bytes(2 + body.size());
    bytes[0] = id;
    bytes[1] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), bytes.begin() + 2);
    return bytes;
}

Bytes ssid(const std::string& name) {
    return element(0, Bytes(name.begin(), name.end()));
}

// RSN with CCMP and the key managements `akms` (00:0f:ac suite types).
Bytes rsn(std::initializer_list<std::uint8_t> akms) {
    Bytes body = {1,
                  0,
                  0x00,
                  0x0f,
                  0xac,
                  4,
                  1,
                  0,
                  0x00,
                  0x0f,
                  0xac,
                  4,
                  static_cast<std::uint8_t>(akms.size()),
                  0};
    for (std::uint8_t akm : akms) body.insert(body.end(), {0x00, 0x0f, 0xac, akm});
    body.insert(body.end(), {0, 0});  // capabilities
    return element(48, body);
}

Bytes wpa_vendor() {
    return element(221, {0x00, 0x50, 0xf2, 1,    1, 0, 0x00, 0x50, 0xf2, 2,    1,
                         0,    0x00, 0x50, 0xf2, 2, 1, 0,    0x00, 0x50, 0xf2, 2});
}

Bytes wmm_vendor() {
    return element(221, {0x00, 0x50, 0xf2, 2, 0, 1, 0});
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

ElementFacts parse(const Bytes& bytes) {
    return airplot::parse_information_elements(bytes);
}

struct SecurityCase {
    const char* name;
    Bytes elements;
    bool privacy;
    Security expected;
};

TEST(InformationElements, SecurityFromRsnWpaAndPrivacy) {
    const SecurityCase cases[] = {
        {"nothing, no privacy", join({ssid("cafe")}), false, Security::open},
        {"privacy bit alone", join({ssid("old")}), true, Security::wep},
        {"RSN with PSK", join({ssid("home"), rsn({2})}), true, Security::wpa2},
        {"RSN with 802.1X", join({ssid("work"), rsn({1})}), true, Security::wpa2},
        {"RSN with SAE", join({ssid("new"), rsn({8})}), true, Security::wpa3},
        {"RSN transition PSK+SAE", join({ssid("mixed"), rsn({2, 8})}), true, Security::wpa3},
        {"RSN with FT-SAE", join({rsn({9})}), true, Security::wpa3},
        {"RSN with SAE-EXT-KEY", join({rsn({24})}), true, Security::wpa3},
        {"WPA vendor element alone", join({ssid("legacy"), wpa_vendor()}), true, Security::wpa},
        {"WPA and RSN", join({wpa_vendor(), rsn({2})}), true, Security::wpa2},
        {"WMM is no WPA", join({wmm_vendor()}), false, Security::open},
        {"RSN cut before its key managements", join({element(48, {1, 0, 0, 0x0f, 0xac, 4})}), true,
         Security::wep},
    };
    for (const SecurityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airplot::security_of(parse(c.elements), c.privacy), c.expected);
    }
}

struct SsidCase {
    const char* name;
    Bytes elements;
    const char* shown;
    bool hidden;
};

TEST(InformationElements, SsidAsShown) {
    const SsidCase cases[] = {
        {"plain", ssid("home-net"), "home-net", false},
        {"empty is hidden", ssid(""), "(hidden)", true},
        {"all NUL is hidden", element(0, {0, 0, 0, 0}), "(hidden)", true},
        {"no SSID element is hidden", rsn({2}), "(hidden)", true},
        {"comma and quote kept: the CSV field quotes them", ssid("a,b\"c"), "a,b\"c", false},
        {"control byte escaped", ssid(std::string("x\ny\\", 4)), "x\\x0ay\\", false},
        {"C1 control escaped",
         ssid("\xc2\x9b"
              "2J"),
         "\\xc2\\x9b2J", false},
        {"UTF-8 kept", ssid("Caf\xc3\xa9"), "Caf\xc3\xa9", false},
        {"invalid UTF-8 escaped, the valid rest kept", ssid("Caf\xe9 \xc3\xa9"),
         "Caf\\xe9 \xc3\xa9", false},
        {"first SSID wins", join({ssid("one"), ssid("two")}), "one", false},
    };
    for (const SsidCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool hidden = false;
        const ElementFacts facts = parse(c.elements);
        EXPECT_EQ(airplot::shown_ssid(facts.ssid.value_or(""), hidden), c.shown);
        EXPECT_EQ(hidden, c.hidden);
    }
}

struct WidthCase {
    const char* name;
    int freq_mhz;
    Bytes elements;
    std::optional<int> width;
    int center_mhz;
    int occupied_width;
};

TEST(InformationElements, WidthAndOccupiedBand) {
    // HT operation: primary, then secondary offset and width bit; 20 more bytes follow.
    auto ht = [](std::uint8_t primary, std::uint8_t info) {
        Bytes body(22, 0);
        body[0] = primary;
        body[1] = info;
        return element(61, body);
    };
    auto vht = [](std::uint8_t width, std::uint8_t seg0, std::uint8_t seg1) {
        return element(192, {width, seg0, seg1, 0, 0});
    };
    // HE operation with 6 GHz operation information (parameters bit 17).
    auto he_6ghz = [](std::uint8_t primary, std::uint8_t control, std::uint8_t seg0,
                      std::uint8_t seg1) {
        return element(255, {36, 0, 0, 0x02, 0, 0, 0, primary, control, seg0, seg1, 0});
    };
    const WidthCase cases[] = {
        {"no elements", 2437, {}, std::nullopt, 2437, 20},
        {"HT 20", 2437, ht(6, 0x00), 20, 2437, 20},
        {"HT 40 above", 2437, ht(6, 0x05), 40, 2447, 40},
        {"HT 40 below", 2462, ht(11, 0x07), 40, 2452, 40},
        {"HT offset without the width bit", 2437, ht(6, 0x01), 20, 2437, 20},
        {"VHT 80 on 36", 5180, join({ht(36, 0x05), vht(1, 42, 0)}), 80, 5210, 80},
        {"VHT 80 on 48", 5240, join({ht(48, 0x07), vht(1, 42, 0)}), 80, 5210, 80},
        {"VHT 160 new style", 5180, join({ht(36, 0x05), vht(1, 42, 50)}), 160, 5250, 160},
        {"VHT 160 old style", 5180, vht(2, 50, 0), 160, 5250, 160},
        {"VHT 80+80: only the primary is sure", 5180, vht(1, 42, 155), 160, 5180, 20},
        {"VHT 20/40 leaves HT", 5180, join({ht(36, 0x05), vht(0, 0, 0)}), 40, 5190, 40},
        {"6 GHz 80", 5975, he_6ghz(5, 0x02, 7, 0), 80, 5985, 80},
        {"6 GHz 160", 5955, he_6ghz(1, 0x03, 7, 15), 160, 6025, 160},
        {"HE without 6 GHz part", 5975, element(255, {36, 0, 0, 0, 0, 0, 0}), std::nullopt, 5975,
         20},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementFacts facts = parse(c.elements);
        EXPECT_EQ(facts.width_mhz, c.width);
        const airplot::OccupiedBand band = airplot::occupied_band(c.freq_mhz, facts);
        EXPECT_EQ(band.center_mhz, c.center_mhz);
        EXPECT_EQ(band.width_mhz, c.occupied_width);
    }
}

TEST(InformationElements, TruncatedElementEndsTheReadingSafely) {
    // The SSID before stands; the RSN element claims more bytes than there are.
    Bytes bytes = join({ssid("before"), Bytes{48, 40, 1, 0}});
    const ElementFacts facts = parse(bytes);
    EXPECT_EQ(facts.ssid.value_or(""), "before");
    EXPECT_FALSE(facts.rsn);
    // A lone id byte, and nothing at all.
    EXPECT_FALSE(parse(Bytes{0}).ssid);
    EXPECT_FALSE(parse(Bytes{}).ssid);
}

}  // namespace
