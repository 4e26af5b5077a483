#include "backends/web/web_picture.h"

#include <csetjmp>
#include <cstdio>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS  // one thread, and no shared memory for thread-local data
#include <stb/stb_image.h>

extern "C" {
#include <jpeglib.h>
}

#include "formats/picture_header.h"

namespace vm {

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (extraneous bytes, a broken segment the decoder got past) pass,
// as the desktop's picture library lets them; a JPEG cut short is refused
// before decoding by the shared checks.
void jpegQuiet(j_common_ptr, int) {}

std::optional<Image> decodeJpeg(const Bytes& data, std::string* why) {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegFail;
    errors.mgr.emit_message = jpegQuiet;
    Image img;
    // Set after the jump point, read after a jump back: volatile.
    JSAMPLE* volatile row = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete[] row;
        if (why) *why = std::string("not a picture this game can read (") + errors.message + ")";
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // As the desktop's picture library asks: RGB out, no colour
    // quantisation, the library's default transform and upsampling.
    info.out_color_space = JCS_RGB;
    info.quantize_colors = FALSE;
    jpeg_start_decompress(&info);
    img.width = int(info.output_width);
    img.height = int(info.output_height);
    img.pixels.resize(size_t(img.width) * size_t(img.height));
    row = new JSAMPLE[size_t(img.width) * 3];
    while (info.output_scanline < info.output_height) {
        uint32_t* out = img.pixels.data() + size_t(info.output_scanline) * size_t(img.width);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < img.width; ++x)
            out[x] = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] row;
    return img;
}

std::optional<Image> decodeStb(const Bytes& data, std::string* why) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* px = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &channels, 3);
    if (!px) {
        if (why) *why = std::string("not a picture this game can read (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = uint32_t(px[3 * i]) << 16 | uint32_t(px[3 * i + 1]) << 8 | uint32_t(px[3 * i + 2]);
    stbi_image_free(px);
    return img;
}

}  // namespace

std::optional<Image> WebPictureDecoder::decode(const Bytes& data, std::string* why) {
    if (auto refusal = pictureRefusal(data)) {
        if (why) *why = *refusal;
        return std::nullopt;
    }
    // libjpeg for a JPEG; stb_image holds only its PNG and BMP readers, of
    // which the signature checked above lets just the one of its kind in.
    return isJpeg(data) ? decodeJpeg(data, why) : decodeStb(data, why);
}

}  // namespace vm
