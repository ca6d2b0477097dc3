// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolkit/render/rgb.h"

namespace tilekit {

// Folds the values that decide a widget's pixels into one number (64-bit FNV-1a): equal
// values give equal looks, and a change of any of them almost surely a different one.
class LookHash {
  public:
    LookHash& add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    LookHash& add(int value) {
        return add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
    LookHash& add(bool value) { return add(std::uint64_t{value ? 1u : 0u}); }
    LookHash& add(double value) { return add(std::bit_cast<std::uint64_t>(value)); }
    LookHash& add(const Rgb& color) { return add(color.red).add(color.green).add(color.blue); }
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    LookHash& add(std::string_view text) {
        add(static_cast<std::uint64_t>(text.size()));
        for (char c : text) byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    LookHash& add(const char* text) { return add(std::string_view(text)); }
    // Many numbers, a word at a time: each step is one to one, so a change of any one of them
    // changes the hash.
    LookHash& add(const double* values, std::size_t count) {
        add(static_cast<std::uint64_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            hash_ = (hash_ ^ std::bit_cast<std::uint64_t>(values[i])) * 0x9E3779B97F4A7C15ULL;
            hash_ ^= hash_ >> 32;
        }
        return *this;
    }
    std::uint64_t value() const { return hash_; }

  private:
    void byte(std::uint8_t b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace tilekit
