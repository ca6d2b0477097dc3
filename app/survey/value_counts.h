// SPDX-License-Identifier: MIT
#pragma once

// How often each value came, in value order: the median of many values without keeping each
// one. Few distinct values (a place's levels, an access point's bitrates) sit in one short
// sorted array; past few_limit of them, in a tree, so that any number stays O(log n) a value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace airplot {

template <typename Value>
class ValueCounts {
  public:
    static constexpr std::size_t few_limit = 32;

    void add(Value value) {
        ++total_;
        if (many_) {
            ++(*many_)[value];
            return;
        }
        auto at =
            std::lower_bound(few_.begin(), few_.end(), value,
                             [](const Entry& entry, const Value& v) { return entry.first < v; });
        if (at != few_.end() && at->first == value) {
            ++at->second;
        } else if (few_.size() < few_limit) {
            few_.insert(at, {value, 1});
        } else {
            many_ = std::make_unique<std::map<Value, std::uint64_t>>(few_.begin(), few_.end());
            std::vector<Entry>().swap(few_);
            ++(*many_)[value];
        }
    }

    std::uint64_t total() const { return total_; }

    // The middle value, or the mean of the two middle ones; 0 without any.
    double median() const { return many_ ? middle(*many_) : middle(few_); }

  private:
    using Entry = std::pair<Value, std::uint64_t>;

    template <typename Counts>
    double middle(const Counts& counts) const {
        if (total_ == 0) return 0;
        const std::uint64_t low = (total_ - 1) / 2, high = total_ / 2;
        std::uint64_t seen = 0;
        double low_value = 0;
        for (const auto& [value, count] : counts) {
            if (seen <= low && low < seen + count) low_value = static_cast<double>(value);
            if (seen <= high && high < seen + count)
                return (low_value + static_cast<double>(value)) / 2.0;
            seen += count;
        }
        return low_value;
    }

    std::vector<Entry> few_;                                // by value, each value once
    std::unique_ptr<std::map<Value, std::uint64_t>> many_;  // instead, past few_limit values
    std::uint64_t total_ = 0;
};

}  // namespace airplot
