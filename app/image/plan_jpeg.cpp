// SPDX-License-Identifier: MIT
// JPEG plans through libjpeg. Its default error handler ends the process; here an error
// longjmps back to the step that started the call, so a corrupt file is a value. Between each
// setjmp and the calls that may jump there is only plain C data.
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "app/image/plan_decoders.h"

namespace airplot {
namespace {

constexpr std::size_t input_buffer_bytes = 64 * 1024;
const JOCTET end_of_image[2] = {0xff, JPEG_EOI};

struct JpegReading {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf jump;
    PlanInput* input = nullptr;
    JOCTET* buffer = nullptr;  // input_buffer_bytes
    char message[JMSG_LENGTH_MAX] = "";
};

JpegReading& reading_of(j_common_ptr info) {
    return *static_cast<JpegReading*>(info->client_data);
}

[[noreturn]] void jpeg_failed(j_common_ptr info) {
    JpegReading& reading = reading_of(info);
    info->err->format_message(info, reading.message);
    std::longjmp(reading.jump, 1);
}

// A warning is corrupt data (a truncated file, a damaged entropy-coded segment), which would be
// drawn as grey or garbled rows: the plan is refused. Stray bytes between markers alone, which
// many writers leave, are let pass.
void jpeg_message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA) jpeg_failed(info);
}

void jpeg_output_nothing(j_common_ptr) {}

void source_start(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr info) {
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const std::size_t got = reading.input->read(reading.buffer, input_buffer_bytes);
    if (got == 0) {
        // As libjpeg's own sources do: a warning (which fails here) and a fake end marker.
        WARNMS(info, JWRN_JPEG_EOF);
        info->src->next_input_byte = end_of_image;
        info->src->bytes_in_buffer = sizeof end_of_image;
        return TRUE;
    }
    info->src->next_input_byte = reading.buffer;
    info->src->bytes_in_buffer = got;
    return TRUE;
}

void source_skip(j_decompress_ptr info, long count) {
    while (count > 0) {
        const long here = static_cast<long>(info->src->bytes_in_buffer);
        if (count <= here) {
            info->src->next_input_byte += count;
            info->src->bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= here;
        info->src->bytes_in_buffer = 0;
        source_fill(info);
    }
}

void source_end(j_decompress_ptr) {}

// Reads the header and starts the decompression to RGB (or CMYK, turned to RGB here); false
// after an error.
bool start_jpeg(JpegReading& reading, int max_side, int& width, int& height, bool& too_large) {
    if (setjmp(reading.jump)) return false;
    jpeg_read_header(&reading.info, TRUE);
    width = static_cast<int>(reading.info.image_width);
    height = static_cast<int>(reading.info.image_height);
    if (reading.info.image_width > static_cast<JDIMENSION>(max_side) ||
        reading.info.image_height > static_cast<JDIMENSION>(max_side)) {
        too_large = true;
        return true;
    }
    const J_COLOR_SPACE space = reading.info.jpeg_color_space;
    reading.info.out_color_space = space == JCS_CMYK || space == JCS_YCCK ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&reading.info);
    return true;
}

void cmyk_to_rgb(const JSAMPLE* cmyk, std::uint8_t* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // Adobe's files store the inks inverted, as most CMYK JPEGs are written.
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
    }
}

// Reads every scanline into `plan` through `row`; false after an error.
bool read_jpeg_rows(JpegReading& reading, RgbImage& plan, JSAMPLE* row) {
    if (setjmp(reading.jump)) return false;
    const bool cmyk = reading.info.out_color_space == JCS_CMYK;
    JSAMPROW rows[1] = {cmyk ? row : nullptr};
    while (reading.info.output_scanline < reading.info.output_height) {
        const JDIMENSION y = reading.info.output_scanline;
        std::uint8_t* into = plan.at(0, static_cast<int>(y));
        if (!cmyk) rows[0] = into;
        if (jpeg_read_scanlines(&reading.info, rows, 1) != 1)
            ERREXIT(&reading.info, JERR_BAD_LENGTH);
        if (cmyk) cmyk_to_rgb(row, into, plan.width, reading.info.saw_Adobe_marker);
    }
    return true;
}

PlanDecode decode_jpeg(JpegReading& reading, RgbImage& plan, const FloorPlanLimits& limits) {
    PlanDecode result;
    bool too_large = false;
    if (!start_jpeg(reading, limits.max_side, result.width, result.height, too_large)) {
        result.reason = reading.message;
        return result;
    }
    if (too_large) {
        result.status = PlanStatus::too_large;
        return result;
    }
    if (reading.info.output_width != reading.info.image_width ||
        reading.info.output_height != reading.info.image_height ||
        reading.info.output_components != (reading.info.out_color_space == JCS_CMYK ? 4 : 3)) {
        result.reason = "unsupported pixel layout";
        return result;
    }
    std::vector<JSAMPLE> row;
    try {
        row.resize(static_cast<std::size_t>(result.width) * 4);
    } catch (const std::bad_alloc&) {
    }
    if (row.empty() || !allocate_plan(plan, result.width, result.height, limits)) {
        result.reason = "not enough memory";
        return result;
    }
    if (!read_jpeg_rows(reading, plan, row.data())) {
        plan = RgbImage{};
        result.reason = reading.message;
        return result;
    }
    result.status = PlanStatus::read;
    return result;
}

// Creates the decompressor with the error handler and source above; false after an error.
bool create_jpeg(JpegReading& reading) {
    reading.info.err = jpeg_std_error(&reading.errors);
    reading.errors.error_exit = jpeg_failed;
    reading.errors.emit_message = jpeg_message;
    reading.errors.output_message = jpeg_output_nothing;
    reading.info.client_data = &reading;
    if (setjmp(reading.jump)) return false;
    jpeg_create_decompress(&reading.info);
    reading.source.init_source = source_start;
    reading.source.fill_input_buffer = source_fill;
    reading.source.skip_input_data = source_skip;
    reading.source.resync_to_restart = jpeg_resync_to_restart;
    reading.source.term_source = source_end;
    reading.info.src = &reading.source;
    return true;
}

}  // namespace

PlanDecode decode_jpeg_plan(PlanInput& input, RgbImage& plan, const FloorPlanLimits& limits) {
    PlanDecode result;
    std::vector<JOCTET> buffer;
    try {
        buffer.resize(input_buffer_bytes);
    } catch (const std::bad_alloc&) {
        result.reason = "not enough memory";
        return result;
    }
    JpegReading reading;
    reading.input = &input;
    reading.buffer = buffer.data();
    if (create_jpeg(reading))
        result = decode_jpeg(reading, plan, limits);
    else
        result.reason = reading.message;
    // Also after a failed creation: it frees what was made before the failure.
    jpeg_destroy_decompress(&reading.info);
    return result;
}

}  // namespace airplot
