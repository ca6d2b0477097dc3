// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/scan/scan_source.h"
#include "tests/app/scan/scan_test_networks.h"

namespace scan_testing {

// A constructed scan source: the networks it is given, fresh when asked and allowed. Fresh
// scans come from the view's own thread, so what it counts and hands out is guarded.
class ConstructedScans final : public airplot::ScanSource {
  public:
    std::atomic<bool> allowed{false};
    std::atomic<int> cached_scans{0};
    std::atomic<int> fresh_scans{0};

    void set(std::vector<airplot::ScanNetwork> networks,
             airplot::ScanStatus status = airplot::ScanStatus::done) {
        std::lock_guard lock(mutex_);
        networks_ = std::move(networks);
        status_ = status;
    }

    airplot::ScanStatus scan(std::string_view, airplot::ScanRequest request,
                             airplot::ScanResult& result, std::string& error) override {
        const bool fresh = request == airplot::ScanRequest::fresh && allowed;
        ++(fresh ? fresh_scans : cached_scans);
        std::lock_guard lock(mutex_);
        if (status_ == airplot::ScanStatus::failed) error = "scan on wlan0 failed: Network is down";
        if (status_ != airplot::ScanStatus::done) return status_;
        result.interface = "wlan0";
        result.networks = networks_;
        result.fresh = fresh;
        return airplot::ScanStatus::done;
    }
    bool fresh_allowed() override { return allowed; }

  private:
    std::mutex mutex_;
    std::vector<airplot::ScanNetwork> networks_;
    airplot::ScanStatus status_ = airplot::ScanStatus::done;
};

// Three networks: the associated one on 6, a neighbour on 1 and one on 5 GHz channel 36.
inline std::vector<airplot::ScanNetwork> three_networks() {
    return {network("home", mhz_2_4(6), -45, true), network("neighbour", mhz_2_4(1), -70),
            network("upstairs", mhz_5(36), -60)};
}

}  // namespace scan_testing
