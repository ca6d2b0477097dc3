// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

// A FILE* whose output is kept in memory, for code that prints to a stream it is given.
class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::FILE* file() const { return file_; }
    // Everything written since the last take().
    std::string take();

  private:
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
};

}  // namespace testing_support
