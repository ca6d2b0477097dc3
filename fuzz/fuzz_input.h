// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_input {

// The parsers' messages go here: a fuzzing run prints nothing.
inline std::FILE* null_stream() {
    static std::FILE* const stream = std::fopen("/dev/null", "w");
    return stream;
}

// The input split at its NUL bytes: a list of arguments. An empty input is no argument at all.
inline std::vector<std::string> split_at_nul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) parts.push_back(current);
    return parts;
}

}  // namespace fuzz_input
