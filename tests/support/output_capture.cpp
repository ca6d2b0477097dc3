// SPDX-License-Identifier: MIT
#include "tests/support/output_capture.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

// Collects stream output in memory through open_memstream; take() returns what lies beyond the
// taken_ offset.
OutputCapture::OutputCapture() : file_(open_memstream(&buffer_, &size_)) {
    if (!file_) throw std::runtime_error("open_memstream failed");
}

OutputCapture::~OutputCapture() {
    std::fclose(file_);
    std::free(buffer_);
}

std::string OutputCapture::take() {
    // buffer_ and size_ are only up to date after a flush.
    std::fflush(file_);
    std::string text(buffer_ + taken_, size_ - taken_);
    taken_ = size_;
    return text;
}

}  // namespace testing_support
