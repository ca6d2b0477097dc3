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

// Builds the bytes of information elements by hand and checks what the parser makes of them.
// element() puts an id and a length before a body, the other builders supply bodies for it, and
// join() strings elements or pieces of a body together. The tests hand the result to parse() and
// compare its facts, or what security_of, shown_ssid and occupied_band derive from them, with the
// expected values of a table row. Rows share no state, and most tests name the failing one through
// SCOPED_TRACE.
Bytes element(std::uint8_t id, const Bytes& body) {
    // Sized first: GCC 12 misreads an insert into a two-byte vector as out of bounds.
    Bytes bytes(2 + body.size());
    bytes[0] = id;
    // The length field is one byte, so a body may hold at most 255 bytes. A longer one would wrap
    // here, 256 becoming 0, and the element would no longer match its length.
    bytes[1] = static_cast<std::uint8_t>(body.size());
    std::copy(body.begin(), body.end(), bytes.begin() + 2);
    return bytes;
}

Bytes ssid(const std::string& name) {
    return element(0, Bytes(name.begin(), name.end()));
}

// RSN with CCMP and the key managements `akms` (00:0f:ac suite types).
Bytes rsn(std::initializer_list<std::uint8_t> akms) {
    // Two-byte fields are little-endian, so {1, 0} is 1. In order: the version, the group cipher,
    // a pairwise count of 1 with its one suite, then the count of key managements. rsn({2, 8}) has
    // a body of 14 + 2 * 4 + 2 = 24 bytes.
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

// Shares the id 221 and the prefix 00:50:f2 with wmm_vendor(). Only the fourth byte, 1 here and 2
// there, tells the two kinds apart, so a parser that stops at the prefix would take WMM for WPA.
Bytes wpa_vendor() {
    return element(221, {0x00, 0x50, 0xf2, 1,    1, 0, 0x00, 0x50, 0xf2, 2,    1,
                         0,    0x00, 0x50, 0xf2, 2, 1, 0,    0x00, 0x50, 0xf2, 2});
}

Bytes wmm_vendor() {
    return element(221, {0x00, 0x50, 0xf2, 2, 0, 1, 0});
}

// Adds nothing between the parts, so it serves for whole elements in a row as well as for the
// fields of one body that is then given to element().
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

ElementFacts parse(const Bytes& bytes) {
    return airplot::parse_information_elements(bytes);
}

// The parts of an RSN element body, to cut it anywhere.
const Bytes rsn_version = {1, 0};
const Bytes ccmp = {0x00, 0x0f, 0xac, 4};
// The pairwise list: a count of 1 in two bytes, then its suite. Joined after rsn_version and ccmp
// it makes 12 bytes, ending just before the key management count.
const Bytes one_ccmp = {1, 0, 0x00, 0x0f, 0xac, 4};

struct SecurityCase {
    const char* name;
    Bytes elements;
    // The privacy bit is not part of the elements, so it is passed beside them. It decides between
    // open and WEP when neither an RSN nor a WPA element could be read.
    bool privacy;
    Security expected;
};

void expect_security(const SecurityCase& c) {
    SCOPED_TRACE(c.name);
    // Compares the labels rather than the enum values, so a failure prints readable text.
    EXPECT_STREQ(airplot::security_text(airplot::security_of(parse(c.elements), c.privacy)),
                 airplot::security_text(c.expected));
}

TEST(InformationElements, SecurityFromRsnWpaAndPrivacy) {
    // Where an element lists several key managements, one label has to win: SAE over PSK and over
    // 802.1X, the 192-bit suite over plain 802.1X, PSK over OWE. The place in the list does not
    // decide, as SAE comes last in {2, 8} and first in {8, 1}. An RSN element without a known way
    // to join still counts as WPA2, and RSN wins over a WPA element that stands before it.
    const SecurityCase cases[] = {
        {"nothing, no privacy", join({ssid("cafe")}), false, Security::open},
        {"privacy bit alone", join({ssid("old")}), true, Security::wep},
        {"RSN with PSK", join({ssid("home"), rsn({2})}), true, Security::wpa2},
        {"RSN transition PSK+SAE", join({ssid("mixed"), rsn({2, 8})}), true, Security::wpa3},
        {"802.1X and its 192-bit suite", rsn({1, 12}), true, Security::wpa3_enterprise},
        {"802.1X and SAE", rsn({8, 1}), true, Security::wpa3},
        {"PSK and OWE", rsn({18, 2}), true, Security::wpa2},
        {"no key management at all", rsn({}), true, Security::wpa2},
        {"only ways other than joining (TDLS, PASN)", rsn({7, 21}), true, Security::wpa2},
        {"a vendor's key management",
         element(48, join({rsn_version, ccmp, one_ccmp, {1, 0, 0x00, 0x40, 0x96, 8}})), true,
         Security::wpa2},
        {"WPA vendor element alone", join({ssid("legacy"), wpa_vendor()}), true, Security::wpa},
        {"WPA and RSN", join({wpa_vendor(), rsn({2})}), true, Security::wpa2},
        {"WMM is no WPA", join({wmm_vendor()}), false, Security::open},
    };
    for (const SecurityCase& c : cases) expect_security(c);
}

// Every key management of the 00:0f:ac suites that is a way to join a network, alone.
TEST(InformationElements, SecurityOfEachKeyManagement) {
    struct Case {
        std::uint8_t akm;
        Security expected;
    };
    // Types 7 and 21 are left out because they are no way to join; the test above has them fall
    // back to WPA2. Neighbouring numbers can differ: 11 is WPA2-Enterprise, 12 and 13 are
    // WPA3-Enterprise, 14 is WPA2-Enterprise again.
    const Case cases[] = {
        {1, Security::wpa2_enterprise},
        {2, Security::wpa2},
        {3, Security::wpa2_enterprise},
        {4, Security::wpa2},
        {5, Security::wpa2_enterprise},
        {6, Security::wpa2},
        {8, Security::wpa3},
        {9, Security::wpa3},
        {11, Security::wpa2_enterprise},
        {12, Security::wpa3_enterprise},
        {13, Security::wpa3_enterprise},
        {14, Security::wpa2_enterprise},
        {15, Security::wpa2_enterprise},
        {16, Security::wpa2_enterprise},
        {17, Security::wpa2_enterprise},
        {18, Security::owe},
        {19, Security::wpa2},
        {20, Security::wpa2},
        {22, Security::wpa2_enterprise},
        {23, Security::wpa2_enterprise},
        {24, Security::wpa3},
        {25, Security::wpa3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.akm));
        // With privacy set, an RSN element that was not read at all would come out as WEP, which
        // no row expects.
        EXPECT_STREQ(airplot::security_text(airplot::security_of(parse(rsn({c.akm})), true)),
                     airplot::security_text(c.expected));
    }
}

// The standard lets an RSN element end after any whole field, the rest taking its defaults
// (CCMP, 802.1X); one that ends inside a field is no RSN element.
TEST(InformationElements, ShortRsnTakesTheDefaultsCutRsnIsRejected) {
    // The element's own length is right in these rows; it is the fields inside that run out. Whole
    // fields end after 2, 6, 12 and 18 bytes. A rejected element counts as absent, which leaves
    // the privacy bit to choose WEP or open. A count of {2, 0} promises 8 bytes of suites where 4
    // follow, and {0xff, 0xff} promises 65535 suites, more than a body can hold.
    const SecurityCase cases[] = {
        {"the version alone", element(48, rsn_version), true, Security::wpa2_enterprise},
        {"ends after the group cipher", element(48, join({rsn_version, ccmp})), true,
         Security::wpa2_enterprise},
        {"ends after the pairwise list", element(48, join({rsn_version, ccmp, one_ccmp})), true,
         Security::wpa2_enterprise},
        {"ends after the key managements",
         element(48, join({rsn_version, ccmp, one_ccmp, {1, 0, 0x00, 0x0f, 0xac, 18}})), true,
         Security::owe},
        {"empty", element(48, {}), true, Security::wep},
        {"inside the version", element(48, {1}), true, Security::wep},
        {"inside the group cipher", element(48, join({rsn_version, {0x00, 0x0f}})), true,
         Security::wep},
        {"inside the pairwise count", element(48, join({rsn_version, ccmp, {1}})), true,
         Security::wep},
        {"inside the pairwise list", element(48, join({rsn_version, ccmp, {2, 0}, ccmp})), true,
         Security::wep},
        {"a pairwise count past any element", element(48, join({rsn_version, ccmp, {0xff, 0xff}})),
         true, Security::wep},
        {"inside the key management count", element(48, join({rsn_version, ccmp, one_ccmp, {1}})),
         true, Security::wep},
        {"inside the key management list",
         element(48, join({rsn_version, ccmp, one_ccmp, {2, 0, 0x00, 0x0f, 0xac, 8}})), true,
         Security::wep},
        {"a cut one does not hide a whole one", join({element(48, {1}), rsn({8})}), true,
         Security::wpa3},
        {"without privacy a cut one is open", element(48, {1}), false, Security::open},
    };
    for (const SecurityCase& c : cases) expect_security(c);
}

struct SsidCase {
    const char* name;
    Bytes elements;
    // The text for display, so an escaped byte such as \x0a is four printed characters here.
    const char* shown;
    bool hidden;
};

TEST(InformationElements, SsidAsShown) {
    // The C1 case splits its literal because a hex escape takes every hex digit that follows, and
    // the 2 would join \x9b. Those two bytes are valid UTF-8 but encode a control character, so
    // both are escaped. A backslash in a name stays single.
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
        // shown_ssid reports through this variable, so it is reset for each row and read only
        // after the call.
        bool hidden = false;
        const ElementFacts facts = parse(c.elements);
        // A missing SSID element is passed on as an empty name, which is why both are shown as
        // hidden.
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
    // May be less than `width`: 80+80 announces 160 MHz, but only the 20 MHz around freq_mhz are
    // counted. The same 20 MHz stand in when no width is known.
    int occupied_width;
};

TEST(InformationElements, WidthAndOccupiedBand) {
    // HT operation: primary, then secondary offset and width bit; 20 more bytes follow.
    auto ht = [](std::uint8_t primary, std::uint8_t info) {
        Bytes body(22, 0);
        body[0] = primary;
        // The low two bits place the second channel, 1 above and 3 below, and 0x04 allows 40 MHz.
        // From 2437 MHz, 0x05 moves the centre up by 10 to 2447; from 2462 MHz, 0x07 moves it down
        // to 2452.
        body[1] = info;
        return element(61, body);
    };
    auto vht = [](std::uint8_t width, std::uint8_t seg0, std::uint8_t seg1) {
        // The segments are channel numbers of centres: 42 is 5000 + 5 * 42 = 5210 MHz. With width
        // 1, a second segment 8 away (42 and 50) means 160 MHz centred on it, at 5250, while one
        // far off (155) means 80+80. The older width 2 has the 160 MHz centre in segment 0.
        return element(192, {width, seg0, seg1, 0, 0});
    };
    // HE operation with 6 GHz operation information (parameters bit 17).
    auto he_6ghz = [](std::uint8_t primary, std::uint8_t control, std::uint8_t seg0,
                      std::uint8_t seg1) {
        // Id 255 puts the real id, 36, in the first body byte. The 0x02 sits in the third
        // parameter byte, hence bit 16 + 1 = 17. Centres on 6 GHz are 5950 + 5 * number, so
        // segment 7 is 5985 MHz.
        return element(255, {36, 0, 0, 0x02, 0, 0, 0, primary, control, seg0, seg1, 0});
    };
    // EHT operation with its operation information: width code, segments 0 and 1.
    auto eht = [](std::uint8_t control, std::uint8_t ccfs0, std::uint8_t ccfs1) {
        // The 0x01 announces the operation information, which starts after four more bytes. Width
        // code 4 takes its centre from segment 1: 63 gives 5950 + 315 = 6265 MHz. Code 2 takes it
        // from segment 0.
        return element(255, {106, 0x01, 0, 0, 0, 0, control, ccfs0, ccfs1});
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
        // 6 GHz channel 37 inside 320 MHz channel 63 (33-93) and its lower 160 (47).
        {"EHT 320 over HE 160", 6135, join({he_6ghz(37, 0x03, 39, 47), eht(4, 47, 63)}), 320, 6265,
         320},
        {"EHT 320 alone", 6135, eht(4, 47, 63), 320, 6265, 320},
        {"EHT 160 centred on segment 1", 6135, eht(3, 39, 47), 160, 6185, 160},
        {"EHT 80 on 5 GHz", 5180, eht(2, 42, 0), 80, 5210, 80},
        {"EHT without its operation information leaves HE", 6135,
         join({he_6ghz(37, 0x03, 39, 47), element(255, {106, 0x00, 0, 0, 0, 0})}), 160, 6185, 160},
        {"EHT with a reserved width", 6135, eht(5, 47, 63), std::nullopt, 6135, 20},
        {"EHT cut inside its information", 6135, element(255, {106, 0x01, 0, 0, 0, 0, 4, 47}),
         std::nullopt, 6135, 20},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementFacts facts = parse(c.elements);
        EXPECT_EQ(facts.width_mhz, c.width);
        // The frequency also selects the band for the segment numbers, and is itself the centre
        // when the elements give none.
        const airplot::OccupiedBand band = airplot::occupied_band(c.freq_mhz, facts);
        EXPECT_EQ(band.center_mhz, c.center_mhz);
        EXPECT_EQ(band.width_mhz, c.occupied_width);
    }
}

TEST(InformationElements, ChannelUtilisationFromBssLoad) {
    struct Case {
        const char* name;
        Bytes elements;
        // On the raw scale of 0 to 255, not a percentage. 0 is an idle channel, while no value
        // means that no usable element was found.
        std::optional<int> utilisation;
    };
    // The station count fills the first two bytes, so the utilisation is the third, and {3, 0}
    // ends right before it.
    const Case cases[] = {
        {"stations, utilisation, capacity", element(11, {3, 0, 200, 0x10, 0x27}), 200},
        {"idle", element(11, {0, 0, 0, 0, 0}), 0},
        {"always busy", element(11, {1, 0, 255, 0, 0}), 255},
        {"cut before the utilisation", element(11, {3, 0}), std::nullopt},
        {"none", ssid("quiet"), std::nullopt},
        {"the first one wins", join({element(11, {1, 0, 20, 0, 0}), element(11, {1, 0, 90, 0, 0})}),
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.elements).channel_utilisation, c.utilisation);
    }
}

TEST(InformationElements, TruncatedElementEndsTheReadingSafely) {
    // The SSID before stands; the RSN element claims more bytes than there are.
    Bytes bytes = join({ssid("before"), Bytes{48, 40, 1, 0}});
    const ElementFacts facts = parse(bytes);
    EXPECT_EQ(facts.ssid.value_or(""), "before");
    // The two bytes present would make a valid version-only element had the length been 2, so it
    // is the overrun that must reject it.
    EXPECT_FALSE(facts.rsn);
    // A lone id byte, and nothing at all.
    EXPECT_FALSE(parse(Bytes{0}).ssid);
    EXPECT_FALSE(parse(Bytes{}).ssid);
}

}  // namespace
