// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/wireless.h"

namespace airplot {

// Where the monitor's readings come from: the kernel's wireless table, nl80211, or both in
// turn. A failed reading is a value (false), never a message: the monitor decides what to say.
class SignalSource {
  public:
    virtual ~SignalSource() = default;

    // A reading of the interface `wanted`, or of the first one this source lists when `wanted`
    // is empty. False with `sample` untouched when there is none.
    virtual bool read(std::string_view wanted, Sample& sample) = 0;

    // The interface names this source can see now, in its own order.
    virtual std::vector<std::string> names() = 0;
};

}  // namespace airplot
