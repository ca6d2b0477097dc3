// SPDX-License-Identifier: MIT
// The window's line on the link and the hover read-out's note, from readings that know all,
// some or none of it; and the title row that shows the line once a reading names its link.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/link_text.h"
#include "app/window/controls.h"
#include "app/window/views.h"
#include "tests/app/window/monitor_test_support.h"

namespace {

using airplot::Sample;

// Checks the link line and the hover note against exact strings, starting from one well-filled
// reading that the cases alter a little at a time. The link line keeps a place for an unknown
// value and marks it with dashes, while the hover note leaves it out. The last test drives a
// window from a bare table reading to a full one and then to example data, to see the title row
// follow.
Sample everything() {
    Sample s;
    s.interface = "wlan0";
    s.level = -51;
    s.link = 59;
    s.bssid = "aa:bb:cc:dd:ee:ff";
    s.freq_mhz = 5180;
    s.bitrate_mbps = 433.3;
    s.details.ssid = "home";
    s.details.width_mhz = 80;
    s.details.rx_bitrate_mbps = 390.0;
    s.details.tx_packets = 200;
    // 5 retries over 200 packets are 2.5%, shown as 3%.
    s.details.tx_retries = 5;
    // The SNR is level less noise: -51 - (-92) = 41 dB.
    s.details.noise_dbm = -92;
    s.details.busy_percent = 18;
    return s;
}

TEST(LinkDetailsText, Cases) {
    struct Case {
        const char* what;
        Sample reading;
        std::string text;
    };
    Sample six = everything();
    // In the 6 GHz band channels count from 5950 MHz: (6115 - 5950) / 5 = 33.
    six.freq_mhz = 6115;
    six.details.width_mhz = 160;
    Sample two = everything();
    // Channel 14 lies off the 5 MHz steps of the other 2.4 GHz channels, so it needs a case of its
    // own: (2484 - 2407) / 5 is not whole.
    two.freq_mhz = 2484;
    two.details.width_mhz = 20;
    Sample off_grid = everything();
    // 5182 MHz is 2 MHz past channel 36, so no channel number fits, yet the band is still named.
    off_grid.freq_mhz = 5182;
    off_grid.details.width_mhz.reset();
    Sample nothing_sent = everything();
    // With no packets there is no share to work out, so the line shows dashes and not 0%.
    nothing_sent.details.tx_packets = 0;
    nothing_sent.details.tx_retries = 0;
    Sample odd_name = everything();
    // Tab and newline must come out as \x09 and \x0a, or the name would break the single line.
    odd_name.details.ssid = "a\tb\nc";
    Sample half = everything();
    half.details.tx_retries = 1;  // 0.5%: halves up
    Sample mcs = everything();
    mcs.details.tx_mcs = 9;
    mcs.details.tx_nss = 2;
    // Without a stream count the text stops at "MCS 7", where the sending side reads "MCS 9 x2".
    mcs.details.rx_mcs = 7;            // streams not given
    Sample moved_band = everything();  // a multi-link connection took its 5 GHz link
    moved_band.details.link_bssid = "aa:bb:cc:dd:ee:01";
    // 5955 MHz is in the 6 GHz band and the link is now at 5180, so the move is told by band, "6
    // -> 5 GHz". The address shown stays bssid, not link_bssid.
    moved_band.details.previous_link_mhz = 5955;
    Sample moved_channel = moved_band;
    // 5745 MHz is channel 149, in the same band as channel 36, so the move is told by channel.
    moved_channel.details.previous_link_mhz = 5745;
    // No frequency drops the whole bracket after "ch --", unlike the off-grid case. The level is
    // known, but without noise the SNR stays unknown.
    Sample bare;
    bare.interface = "wlan0";
    bare.level = -60;
    bare.bssid = "aa:bb:cc:dd:ee:ff";
    const Case cases[] = {
        {"everything", everything(),
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  retries "
         "3%  SNR 41 dB  busy 18%"},
        {"6 GHz", six,
         "home  aa:bb:cc:dd:ee:ff  ch 33 (6 GHz, 160 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  "
         "retries 3%  SNR 41 dB  busy 18%"},
        {"channel 14", two,
         "home  aa:bb:cc:dd:ee:ff  ch 14 (2.4 GHz, 20 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  "
         "retries 3%  SNR 41 dB  busy 18%"},
        {"off the grid, no width", off_grid,
         "home  aa:bb:cc:dd:ee:ff  ch -- (5 GHz, -- MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  retries "
         "3%  SNR 41 dB  busy 18%"},
        {"nothing sent", nothing_sent,
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  retries "
         "--  SNR 41 dB  busy 18%"},
        {"half a percent", half,
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  retries "
         "1%  SNR 41 dB  busy 18%"},
        {"control bytes in the name", odd_name,
         "a\\x09b\\x0ac  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s  rx 390.0 Mb/s  "
         "retries 3%  SNR 41 dB  busy 18%"},
        {"MCS and streams", mcs,
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  tx 433.3 Mb/s MCS 9 x2  rx 390.0 Mb/s "
         "MCS "
         "7  retries 3%  SNR 41 dB  busy 18%"},
        {"another link, another band", moved_band,
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  link 6 -> 5 GHz  tx 433.3 Mb/s  rx 390.0 "
         "Mb/s  retries 3%  SNR 41 dB  busy 18%"},
        {"another link in the same band", moved_channel,
         "home  aa:bb:cc:dd:ee:ff  ch 36 (5 GHz, 80 MHz)  link ch 149 -> 36  tx 433.3 Mb/s  rx "
         "390.0 Mb/s  retries 3%  SNR 41 dB  busy 18%"},
        {"only the access point", bare,
         "--  aa:bb:cc:dd:ee:ff  ch --  tx --  rx --  retries --  SNR --  busy --"},
        {"nothing", Sample{}, "--  --  ch --  tx --  rx --  retries --  SNR --  busy --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(airplot::link_details_text(c.reading), c.text);
    }
}

TEST(HoverLinkText, WhatIsKnown) {
    EXPECT_EQ(airplot::hover_link_text("aa:bb:cc:dd:ee:ff", 433.3), "aa:bb:cc:dd:ee:ff 433.3 Mb/s");
    EXPECT_EQ(airplot::hover_link_text("aa:bb:cc:dd:ee:ff", std::nullopt), "aa:bb:cc:dd:ee:ff");
    // A missing address leaves no leading space, and a whole rate keeps its one decimal.
    EXPECT_EQ(airplot::hover_link_text("", 6.0), "6.0 Mb/s");
    EXPECT_EQ(airplot::hover_link_text("", std::nullopt), "");
}

// A source that always gives `reading`.
struct OneReading : airplot::SignalSource {
    Sample reading;
    bool read(std::string_view, Sample& sample) override {
        sample = reading;
        return true;
    }
    std::vector<std::string> names() override { return {reading.interface}; }
};

// The source is swapped in the middle of the run, so the same window first gets a reading that
// names no link and then one that does.
TEST(LinkDetailsText, TheTitleRowShowsTheNewestLink) {
    monitor_testing::MonitorFixture m;
    const std::string title = m->title.text;
    // The wireless table alone tells of no link: the title stays.
    m.write_table({{"wlan0", 54, -56}});
    airplot::start_sampling(*m);
    EXPECT_EQ(m->title.text, title);

    auto source = std::make_unique<OneReading>();
    source->reading = everything();
    m->run.source = std::move(source);
    airplot::sampling_tick(*m);
    EXPECT_EQ(m->title.text, airplot::link_details_text(everything()));
    // Each of the two readings has its note, an empty one where neither address nor rate is known,
    // so the notes stay in step with the readings.
    ASSERT_EQ(m->chart.hover_notes.size(), 2u);
    EXPECT_EQ(m->chart.hover_notes[0], "");
    EXPECT_EQ(m->chart.hover_notes[1], "aa:bb:cc:dd:ee:ff 433.3 Mb/s");

    // Example data has no link.
    airplot::show_example_data(*m);
    // The link line must not linger: the title goes back to the text saved before sampling began.
    EXPECT_EQ(m->title.text, title);
}

}  // namespace
