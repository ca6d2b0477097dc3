// SPDX-License-Identifier: MIT
#include "app/image/floor_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "app/image/plan_decoders.h"

namespace airplot {
namespace {

// Enough to tell a PNG (its 8-byte signature) from a JPEG (FF D8 FF).
constexpr std::size_t kind_bytes = 8;

bool is_png(std::span<const std::uint8_t> head) {
    static constexpr std::uint8_t signature[kind_bytes] = {0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1a, '\n'};
    // The size is tested first, because the comparison reads eight bytes whatever the span holds.
    return head.size() >= kind_bytes && std::equal(head.begin(), head.begin() + 8, signature);
}

bool is_jpeg(std::span<const std::uint8_t> head) {
    return head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
}

// Chooses the decoder by looking at the head without consuming it, so the decoder gets the same
// bytes again through PlanInput::read.
PlanDecode decode_input(PlanInput& input, RgbImage& plan, const FloorPlanLimits& limits) {
    plan = RgbImage{};
    if (is_png(input.head)) return decode_png_plan(input, plan, limits);
    if (is_jpeg(input.head)) return decode_jpeg_plan(input, plan, limits);
    // A fresh result already has the status failed, so only the reason is filled in.
    PlanDecode result;
    result.reason = input.head.empty() ? "empty file" : "not a PNG or JPEG file";
    return result;
}

// Turns a decoder's result into the bool and error text of the public functions. A plan that was
// read passes through untouched; in the other cases the plan is emptied, whatever the decoder left
// in it.
bool finish(const PlanDecode& result, const std::string& name, const FloorPlanLimits& limits,
            RgbImage& plan, std::string& error) {
    switch (result.status) {
        case PlanStatus::read:
            return true;
        case PlanStatus::too_large:
            error = "floor plan " + name + " is " + std::to_string(result.width) + " x " +
                    std::to_string(result.height) + "; at most " + std::to_string(limits.max_side) +
                    " x " + std::to_string(limits.max_side);
            break;
        case PlanStatus::failed:
            error = "cannot read floor plan " + name + ": " + result.reason;
            break;
    }
    plan = RgbImage{};
    return false;
}

// Why the file open as `fd` is no floor plan before anything is read; empty when it may be.
std::string unreadable_kind(int fd) {
    // Asks about the open descriptor, not the path, so the answer is about the very file that is
    // read later. Kinds not refused here, such as a FIFO, go on to the decoders.
    struct stat status {};
    if (fstat(fd, &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (S_ISBLK(status.st_mode)) return "a block device, not a picture";
    if (S_ISSOCK(status.st_mode)) return "a socket, not a picture";
    return "";
}

}  // namespace

// Serves the head first and then the stream, so a decoder sees one run of bytes: with 8 bytes in
// the head, a request for 20 takes those 8 and 12 from the stream.
std::size_t PlanInput::read(std::uint8_t* into, std::size_t size) {
    std::size_t done = std::min(size, head.size());
    std::copy_n(head.begin(), done, into);
    head = head.subspan(done);
    if (done < size && rest) {
        done += std::fread(into + done, 1, size - done, rest);
        // Keeps the first error only, and never 0 for a failed read, as 0 means no error. A plain
        // end of the stream leaves it unset.
        if (done < size && std::ferror(rest) && error == 0) error = errno ? errno : EIO;
    }
    return done;
}

bool allocate_plan(RgbImage& plan, int width, int height, const FloorPlanLimits& limits) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    try {
        // Reserves the spare rows but does not count them in the size: 100 x 50 with 10 spare rows
        // reserves 18000 bytes and holds 15000. A negative spare_rows counts as 0, as it would
        // wrap in the unsigned sum.
        plan.pixels.reserve(row *
                            (static_cast<std::size_t>(height) + std::max(limits.spare_rows, 0)));
        plan.pixels.resize(row * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        plan = RgbImage{};
        return false;
    }
    plan.width = width;
    plan.height = height;
    return true;
}

bool decode_floor_plan(std::span<const std::uint8_t> bytes, const std::string& name, RgbImage& plan,
                       std::string& error, const FloorPlanLimits& limits) {
    // No stream is given, so the span is the whole input.
    PlanInput input{bytes};
    return finish(decode_input(input, plan, limits), name, limits, plan, error);
}

bool read_floor_plan(const std::string& path, RgbImage& plan, std::string& error,
                     const FloorPlanLimits& limits) {
    plan = RgbImage{};
    PlanDecode result;
    // Not waiting for a FIFO's writer to open it; its reads then wait for the data.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.reason = std::strerror(errno);
        return finish(result, path, limits, plan, error);
    }
    // An empty reason means that the file may be read; from here on the reason also decides
    // whether a stream is opened.
    result.reason = unreadable_kind(fd);
    std::FILE* file = nullptr;
    if (result.reason.empty()) {
        const int flags = fcntl(fd, F_GETFL);
        // Back to blocking reads; otherwise a FIFO with no data yet would fail with EAGAIN instead
        // of waiting.
        if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file = fdopen(fd, "rb");
        if (!file) result.reason = std::strerror(errno);
    }
    if (!file) {
        // Without a stream the descriptor is still owned here; once fdopen succeeds, fclose closes
        // it.
        close(fd);
        return finish(result, path, limits, plan, error);
    }
    std::uint8_t head[kind_bytes];
    PlanInput sniff{{}, file};
    const std::size_t got = sniff.read(head, sizeof head);
    // The sniffed bytes are gone from the stream, and a FIFO cannot be rewound, so they are handed
    // on as the head together with any read error.
    PlanInput input{std::span<const std::uint8_t>(head, got), file, sniff.error};
    // The error is looked at first, or a failed first read would be reported as an empty file.
    result = input.error ? PlanDecode{PlanStatus::failed, 0, 0, std::strerror(input.error)}
                         : decode_input(input, plan, limits);
    // Only after decoding, since the decoder reads from this stream through the input.
    std::fclose(file);
    return finish(result, path, limits, plan, error);
}

}  // namespace airplot
