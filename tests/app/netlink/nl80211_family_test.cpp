// SPDX-License-Identifier: MIT
// The generic netlink controller's answers to a lookup of nl80211: the family's id and its
// multicast groups.
#include "app/netlink/nl80211_family.h"

#include <gtest/gtest.h>
#include <linux/genetlink.h>
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <cstdint>
#include <string>

#include "tests/support/nl80211_replies.h"

namespace {

using namespace nl80211_testing;

struct FamilyCase {
    const char* what;
    std::uint8_t command;
    Fill fill;
    bool parsed;
    // Looked at only when `parsed` is true; the cases that must fail leave it at 0.
    std::uint16_t id;
};

class Nl80211FamilyReply : public testing::TestWithParam<FamilyCase> {};

TEST_P(Nl80211FamilyReply, Parses) {
    const FamilyCase& c = GetParam();
    Message message = reply(GENL_ID_CTRL, c.command, c.fill);
    ExactCopy copy(message.get());
    // A value no case expects, so a parser that writes the id before it has refused the message is
    // found out by the second check.
    std::uint16_t id = 0xbeef;
    ASSERT_EQ(airplot::parse_family_message(copy.header(), id), c.parsed);
    EXPECT_EQ(id, c.parsed ? c.id : 0xbeef);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Nl80211FamilyReply,
    testing::Values(
        FamilyCase{"nl80211", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22);
                       nla_put_u32(m, CTRL_ATTR_VERSION, 1);
                   },
                   true, 0x22},
        FamilyCase{"other_family", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       // Complete and well formed, with a name other than nl80211: the name alone
                       // is the reason to refuse it.
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nlctrl");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x10);
                   },
                   false, 0},
        FamilyCase{"no_id", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) { nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211"); }, false,
                   0},
        FamilyCase{"no_name", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) { nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22); }, false, 0},
        FamilyCase{"id_of_four_bytes", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       // The right number in the wrong size: the id must be a two-byte attribute,
                       // and four bytes are refused rather than cut down to 0x22.
                       nla_put_u32(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0},
        FamilyCase{"id_of_one_byte", CTRL_CMD_NEWFAMILY,
                   [](nl_msg* m) {
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       // One byte is less than the id needs, so reading two would run past the
                       // attribute's value.
                       nla_put_u8(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0},
        FamilyCase{"another_command", CTRL_CMD_GETFAMILY,
                   [](nl_msg* m) {
                       // Name and id are both good here; only the command, the request's own and
                       // not the reply's, makes the parser refuse it.
                       nla_put_string(m, CTRL_ATTR_FAMILY_NAME, "nl80211");
                       nla_put_u16(m, CTRL_ATTR_FAMILY_ID, 0x22);
                   },
                   false, 0}),
    [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.what); });

TEST(Nl80211FamilyGroups, ScanGroupOfTheFamilyReply) {
    // Builds replies that differ only in family name, group name and group id.
    auto family = [](const char* name, const char* group, std::uint32_t id) {
        return family_reply(nl80211_family, id, name, group);
    };
    // Shared by all three lookups: 7 from the first must outlast the two that fail, whose replies
    // both carry a group with id 9. A failed lookup therefore leaves the caller's value alone.
    std::uint32_t id = 0;
    Message good = family("nl80211", "scan", 7);
    EXPECT_TRUE(airplot::parse_multicast_group(nlmsg_hdr(good.get()), "scan", id));
    EXPECT_EQ(id, 7u);
    Message other_family = family("devlink", "scan", 9);
    EXPECT_FALSE(airplot::parse_multicast_group(nlmsg_hdr(other_family.get()), "scan", id));
    Message no_scan = family("nl80211", "mlme", 9);
    EXPECT_FALSE(airplot::parse_multicast_group(nlmsg_hdr(no_scan.get()), "scan", id));
    EXPECT_EQ(id, 7u);
}

}  // namespace
