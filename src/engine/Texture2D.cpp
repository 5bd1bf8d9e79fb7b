/*
 * Turns the bytes of a PNG or JPEG into RGBA pixels. Decode picks a decoder by the leading bytes,
 * and each decoder answers either a filled texture or a reason prefixed with its format. libpng's
 * simplified API returns its errors, while libjpeg's fatal errors go to a handler that must not
 * return, so JPEG decoding is split in two functions around setjmp.
 */
#include "engine/Texture2D.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "engine/detail/JpegError.h"

namespace moon {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t JPEG_SIGNATURE[] = {0xff, 0xd8, 0xff};

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

std::expected<Texture2D, std::string> DecodePng(std::span<const std::uint8_t> encoded) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, encoded.data(), encoded.size())) {
        return std::unexpected(std::string("PNG: ") + image.message);
    }
    // The format has to be set before PNG_IMAGE_SIZE is used, which depends on it: a 3x2 picture
    // needs 3 * 2 * 4 = 24 bytes. libpng converts grey, palette and 16-bit pictures to this layout
    // while reading.
    image.format = PNG_FORMAT_RGBA;
    Texture2D texture;
    texture.width = static_cast<int>(image.width);
    texture.height = static_cast<int>(image.height);
    texture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, texture.pixels.data(), 0, nullptr)) {
        std::string reason = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return std::unexpected(reason);
    }
    return texture;
}

// The part between setjmp and a possible longjmp: it owns no C++ objects of its own,
// so the jump skips no destructor; the texture it fills lives in the caller.
bool DecompressJpeg(jpeg_decompress_struct& info, detail::JpegError& error, std::span<const std::uint8_t> encoded,
                    Texture2D& texture) {
    // A fatal libjpeg error comes back here as a nonzero return, so this must be armed before the
    // first libjpeg call.
    if (setjmp(error.jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, encoded.data(), static_cast<unsigned long>(encoded.size()));
    jpeg_read_header(&info, TRUE);
    // Belongs between jpeg_read_header, which sets a default output colour space, and
    // jpeg_start_decompress, which acts on the choice. JPEG has no alpha, so that channel comes
    // out opaque.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    texture.width = static_cast<int>(info.output_width);
    texture.height = static_cast<int>(info.output_height);
    texture.pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which moves the target row: at width 100
        // the stride is 400, so row 2 starts at byte 800.
        JSAMPROW row = texture.pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

std::expected<Texture2D, std::string> DecodeJpeg(std::span<const std::uint8_t> encoded) {
    jpeg_decompress_struct info{};
    detail::JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = detail::JpegErrorExit;
    error.manager.output_message = [](j_common_ptr) {};  // warnings are not worth a console line
    Texture2D texture;
    bool ok = DecompressJpeg(info, error, encoded, texture);
    // Runs after success and failure alike, and before the error text is used; the text lives in
    // error, not in info.
    jpeg_destroy_decompress(&info);
    if (!ok) return std::unexpected(std::string("JPEG: ") + error.message);
    return texture;
}

}  // namespace

std::expected<Texture2D, std::string> Texture2D::Decode(std::span<const std::uint8_t> encoded) {
    if (StartsWith(encoded, PNG_SIGNATURE)) return DecodePng(encoded);
    if (StartsWith(encoded, JPEG_SIGNATURE)) return DecodeJpeg(encoded);
    return std::unexpected("not a PNG or JPEG picture");
}

}  // namespace moon
