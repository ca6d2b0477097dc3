// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "app/scan/scan_model.h"

namespace airplot {

// The longest a triggered scan is waited for, in seconds.
inline constexpr int fresh_scan_seconds = 10;

inline constexpr const char* no_scan_interface_message =
    "airplot: no WiFi interface found (nl80211 lists no station interface to scan)";

// What a scan is asked to do.
enum class ScanRequest {
    cached,  // the results the kernel keeps; needs no privilege
    // A new scan first, where the capability allows it, else the cached results; one that has
    // not ended within fresh_scan_seconds leaves the results so far.
    fresh,
};

enum class ScanStatus {
    done,          // `result` is filled
    no_interface,  // no wireless station interface (or not the wanted one)
    failed,        // `error` says why
};

// Where scans come from: the kernel over nl80211, or a constructed one in tests.
class ScanSource {
  public:
    virtual ~ScanSource() = default;

    // Scans the interface `wanted`; with none wanted the station interface that is associated,
    // else the first one.
    virtual ScanStatus scan(std::string_view wanted, ScanRequest request, ScanResult& result,
                            std::string& error) = 0;

    // Whether a fresh scan may be triggered (CAP_NET_ADMIN).
    virtual bool fresh_allowed() = 0;
};

}  // namespace airplot
