// SPDX-License-Identifier: MIT
// A live reading through nl80211 from two simulated radios of mac80211_hwsim: one runs an
// access point (hostapd), the other connects to it as a station (iw). Skips, saying why, on a
// machine that cannot have the simulated radios or lacks the tools.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/sources/nl80211_parse.h"
#include "app/sources/nl80211_source.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
namespace ts = testing_support;
using airplot::Nl80211Source;
using airplot::Sample;

namespace {

const char* const test_ssid = "airplot-hwsim";
constexpr int test_channel = 6;
constexpr int test_channel_mhz = 2437;

// `name` on PATH or in the system directories, which a test's PATH may leave out.
std::string find_program(const std::string& name) {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string directory; std::getline(list, directory, ':');)
            directories.push_back(directory);
    }
    for (const char* directory : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
        directories.push_back(directory);
    for (const std::string& directory : directories) {
        std::string candidate = directory + "/" + name;
        if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

bool run(const std::vector<std::string>& argv, double timeout_seconds = 20.0) {
    ts::ProcessSpec command;
    command.argv = argv;
    command.timeout_seconds = timeout_seconds;
    return ts::run_process(command).exit_status == 0;
}

// The network interfaces of mac80211_hwsim's radios, by name.
std::vector<std::string> simulated_interfaces() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/net", error)) {
        if (!fs::exists(entry.path() / "phy80211")) continue;
        fs::path driver = fs::canonical(entry.path() / "device" / "driver", error);
        if (!error && driver.filename() == "mac80211_hwsim")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string hardware_address(const std::string& interface) {
    std::string address = ts::read_file("/sys/class/net/" + interface + "/address");
    address.erase(std::remove_if(address.begin(), address.end(),
                                 [](unsigned char c) { return std::isspace(c); }),
                  address.end());
    return lower_case(address);
}

bool set_up(const std::string& interface, bool up) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        if (up)
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        else
            request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return ok;
}

// Two simulated radios: loads mac80211_hwsim when it can and must, and leaves the machine as
// it found it.
class SimulatedRadios {
  public:
    // Empty when ready, else why not.
    std::string prepare() {
        if (geteuid() != 0) return "simulated radios need root";
        if (!fs::exists("/sys/module/mac80211_hwsim")) {
            utsname system{};
            uname(&system);
            std::string modules = std::string("/lib/modules/") + system.release;
            std::string modprobe = find_program("modprobe");
            std::string missing;
            if (modprobe.empty()) missing = "no modprobe";
            if (!fs::exists(modules)) missing += (missing.empty() ? "no " : ", no ") + modules;
            if (!missing.empty())
                return "mac80211_hwsim is not loaded and cannot be loaded (" + missing + ")";
            if (!run({modprobe, "mac80211_hwsim", "radios=2"}))
                return "modprobe mac80211_hwsim radios=2 failed (no such module in " + modules +
                       "?)";
            modprobe_ = modprobe;
        }
        for (int tries = 0; tries < 50 && simulated_interfaces().size() < 2; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> radios = simulated_interfaces();
        if (radios.size() < 2) return "mac80211_hwsim has fewer than two radios";
        access_point_ = radios[0];
        station_ = radios[1];
        return "";
    }

    ~SimulatedRadios() {
        if (!station_.empty()) {
            if (!iw_.empty()) run({iw_, "dev", station_, "disconnect"});
            set_up(station_, false);
            set_up(access_point_, false);
        }
        if (!modprobe_.empty()) run({modprobe_, "-r", "mac80211_hwsim"});
    }

    const std::string& access_point() const { return access_point_; }
    const std::string& station() const { return station_; }
    void disconnect_with(const std::string& iw) { iw_ = iw; }

  private:
    std::string modprobe_;  // set when this test loaded the module
    std::string iw_;        // disconnects the station at the end
    std::string access_point_;
    std::string station_;
};

// The first reading of `interface` within `seconds`.
std::optional<Sample> wait_for_reading(Nl80211Source& source, const std::string& interface,
                                       double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Sample sample;
        if (source.read(interface, sample)) return sample;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// True once `interface` gives no reading, within `seconds`.
bool wait_for_no_reading(Nl80211Source& source, const std::string& interface, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Sample sample;
        if (!source.read(interface, sample)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

TEST(Nl80211Hwsim, ReadsALiveAssociation) {
    std::string hostapd = find_program("hostapd");
    std::string iw = find_program("iw");
    SimulatedRadios radios;
    if (std::string why = radios.prepare(); !why.empty())
        GTEST_SKIP() << "no live nl80211 test: " << why;
    if (hostapd.empty() || iw.empty())
        GTEST_SKIP()
            << "no live nl80211 test: it needs hostapd and iw (apt-get install hostapd iw)";
    radios.disconnect_with(iw);

    ts::TempDir dir;
    ts::write_file(dir.file("hostapd.conf"),
                   "interface=" + radios.access_point() + "\ndriver=nl80211\nssid=" + test_ssid +
                       "\nhw_mode=g\nchannel=" + std::to_string(test_channel) + "\n");
    // hostapd's messages go through stdio, which holds them back on a pipe unless told not to.
    ts::ProcessSpec hostapd_command;
    hostapd_command.argv = {hostapd, dir.file("hostapd.conf")};
    if (std::string stdbuf = find_program("stdbuf"); !stdbuf.empty())
        hostapd_command.argv.insert(hostapd_command.argv.begin(), {stdbuf, "-oL"});
    ts::RunningProcess access_point(hostapd_command);
    ASSERT_TRUE(access_point.wait_for_out("AP-ENABLED", 20.0))
        << access_point.out() << access_point.err();

    ASSERT_TRUE(set_up(radios.station(), true));
    // The kernel's own connection manager gives up when its scan misses the access point:
    // ask again a few times.
    Nl80211Source source;
    std::optional<Sample> live;
    for (int attempt = 0; attempt < 4 && !live; ++attempt) {
        run({iw, "dev", radios.station(), "connect", test_ssid});
        live = wait_for_reading(source, radios.station(), 5.0);
    }
    ASSERT_TRUE(live) << "no reading of " << radios.station() << " within 20 s";
    EXPECT_EQ(live->interface, radios.station());
    EXPECT_EQ(live->bssid, hardware_address(radios.access_point()));
    EXPECT_EQ(live->freq_mhz, test_channel_mhz);
    EXPECT_LE(live->level, 0);
    EXPECT_GE(live->level, -110);
    EXPECT_EQ(live->link, airplot::link_from_signal(live->level));
    // The link's details that mac80211_hwsim reports: the network, a 20 MHz channel without
    // HT, the channel's noise from the survey.
    EXPECT_EQ(live->details.ssid, test_ssid);
    EXPECT_EQ(live->details.width_mhz, 20);
    EXPECT_TRUE(live->details.signal_avg_dbm.has_value());
    EXPECT_TRUE(live->details.noise_dbm.has_value());

    std::vector<std::string> names = source.names();
    EXPECT_NE(std::find(names.begin(), names.end(), radios.station()), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), radios.access_point()), names.end());
    Sample untouched;
    EXPECT_FALSE(source.read(radios.access_point(), untouched)) << "an access point is no station";

    // No association, no reading.
    ASSERT_TRUE(run({iw, "dev", radios.station(), "disconnect"}));
    EXPECT_TRUE(wait_for_no_reading(source, radios.station(), 10.0))
        << "still a reading after the station left";

    access_point.send_signal(SIGTERM);
    access_point.finish(5.0);
}

}  // namespace
