// SPDX-License-Identifier: MIT
// PNG plans through libpng. libpng reports errors by longjmp, so everything between its setjmp
// and the calls that may jump is plain C data: no object with a destructor is skipped.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "app/image/plan_decoders.h"
#include "app/image/png_messages.h"

namespace airplot {
namespace {

struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PlanInput* input = nullptr;
    PngMessage message;
};

void png_read_input(png_structp png, png_bytep into, png_size_t size) {
    auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
    if (reading->input->read(into, size) != size)
        png_error(png, reading->input->error ? std::strerror(reading->input->error)
                                             : "the file ends early");
}

// Reads the header and sets the transformations to 8-bit RGBA; false after an error.
bool read_png_header(PngReading& reading, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(reading.png))) return false;
    png_set_sig_bytes(reading.png, 8);
    // Sizes are judged by the plan's own limit and message, not libpng's.
    png_set_user_limits(reading.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(reading.png, reading.info);
    width = png_get_image_width(reading.png, reading.info);
    height = png_get_image_height(reading.png, reading.info);
    png_set_expand(reading.png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(reading.png);
    png_set_gray_to_rgb(reading.png);
    png_set_add_alpha(reading.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(reading.png, reading.info);
    if (png_get_channels(reading.png, reading.info) != 4 ||
        png_get_bit_depth(reading.png, reading.info) != 8)
        png_error(reading.png, "unsupported pixel layout");
    return true;
}

void compose_row(const png_byte* rgba, std::uint8_t* rgb, int columns, int first, int step) {
    for (int i = 0; i < columns; ++i, rgba += 4) {
        std::uint8_t* pixel = rgb + static_cast<std::size_t>(first + i * step) * 3;
        for (int c = 0; c < 3; ++c) pixel[c] = over_white(rgba[c], rgba[3]);
    }
}

// Reads the rows into `plan`, each through `row` (width * 4 bytes); false after an error.
// Interlaced pictures come pass by pass, each pass's pixels put in their places here, so that
// no full-size buffer of four channels is ever needed.
bool read_png_rows(PngReading& reading, RgbImage& plan, png_bytep row) {
    if (setjmp(png_jmpbuf(reading.png))) return false;
    const int row_bytes = plan.width * 3;
    if (png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_ADAM7) {
        for (int y = 0; y < plan.height; ++y) {
            png_read_row(reading.png, row, nullptr);
            compose_row(row, plan.pixels.data() + static_cast<std::size_t>(y) * row_bytes,
                        plan.width, 0, 1);
        }
        return true;
    }
    const auto width = static_cast<png_uint_32>(plan.width);
    const auto height = static_cast<png_uint_32>(plan.height);
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(width, pass);
        const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
        if (columns == 0 || rows == 0) continue;  // libpng skips an empty pass as well
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(reading.png, row, nullptr);
            const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(r, pass);
            compose_row(row, plan.pixels.data() + static_cast<std::size_t>(y) * row_bytes,
                        static_cast<int>(columns), static_cast<int>(PNG_COL_FROM_PASS_COL(0, pass)),
                        1 << PNG_PASS_COL_SHIFT(pass));
        }
    }
    return true;
}

PlanDecode decode_png(PngReading& reading, RgbImage& plan, const FloorPlanLimits& limits) {
    PlanDecode result;
    png_uint_32 width = 0, height = 0;
    if (!read_png_header(reading, width, height)) {
        result.reason = reading.message.text;
        return result;
    }
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    const auto limit = static_cast<png_uint_32>(limits.max_side);
    if (width > limit || height > limit) {
        result.status = PlanStatus::too_large;
        return result;
    }
    std::vector<png_byte> row;
    try {
        row.resize(static_cast<std::size_t>(width) * 4);
    } catch (const std::bad_alloc&) {
    }
    if (row.empty() || !allocate_plan(plan, result.width, result.height, limits)) {
        result.reason = "not enough memory";
        return result;
    }
    if (!read_png_rows(reading, plan, row.data())) {
        plan = RgbImage{};
        result.reason = reading.message.text;
        return result;
    }
    result.status = PlanStatus::read;
    return result;
}

}  // namespace

PlanDecode decode_png_plan(PlanInput& input, RgbImage& plan, const FloorPlanLimits& limits) {
    PngReading reading;
    reading.input = &input;
    // The signature was read to tell the kind; libpng is told so below.
    std::uint8_t signature[8];
    input.read(signature, sizeof signature);
    reading.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading.message, png_failed, png_warned);
    if (reading.png) reading.info = png_create_info_struct(reading.png);
    PlanDecode result;
    if (!reading.png || !reading.info) {
        result.reason = "not enough memory";
    } else {
        png_set_read_fn(reading.png, &reading, png_read_input);
        result = decode_png(reading, plan, limits);
    }
    png_destroy_read_struct(&reading.png, reading.info ? &reading.info : nullptr, nullptr);
    return result;
}

}  // namespace airplot
