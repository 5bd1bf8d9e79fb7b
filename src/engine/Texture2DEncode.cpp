// Texture2D: encoding into PNG and JPEG, for the scripts' screenshots and saved pictures.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jpeglib.h>
#include <png.h>

#include "engine/Texture2D.h"
#include "engine/detail/JpegError.h"

namespace moon {

namespace {

// The reason the texture cannot be encoded, or nothing when it can. Both encoders ask first,
// because they hand libpng and libjpeg a bare pointer and rely on the pixel count matching the
// size.
std::optional<std::string> Unencodable(const Texture2D& texture) {
    if (texture.width <= 0 || texture.height <= 0) return "an empty texture has no picture";
    // The cast makes the whole product std::size_t: 40000 x 40000 x 4 is 6.4 billion, too much for
    // an int.
    if (texture.pixels.size() != static_cast<std::size_t>(texture.width) * texture.height * 4) {
        return "the texture's pixels do not match its size";
    }
    return std::nullopt;
}

// Between setjmp and a possible longjmp no C++ object is made, so the jump skips no
// destructor; the output buffer is libjpeg's own, freed by the caller.
bool CompressJpeg(jpeg_compress_struct& info, detail::JpegError& error, const Texture2D& texture, int quality,
                  unsigned char*& out, unsigned long& size) {
    if (setjmp(error.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(texture.width);
    info.image_height = static_cast<JDIMENSION>(texture.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // Needs in_color_space to be set already, since the defaults are derived from it. The quality
    // comes afterwards because the defaults include a quality of their own.
    jpeg_set_defaults(&info);
    // libjpeg brings the quality into 1..100 itself, so 0 acts as 1 and 150 as 100. TRUE keeps the
    // quantization tables within baseline limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::size_t stride = static_cast<std::size_t>(texture.width) * 4;
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, though compression only reads the samples.
        // next_scanline advances with each write and so selects the row.
        auto* row = const_cast<JSAMPLE*>(texture.pixels.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> Texture2D::EncodeToPNG() const {
    if (auto refused = Unencodable(*this)) return std::unexpected(*refused);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, this call only works out the encoded size; the second call writes into
    // a vector of that size. A row stride of 0 means tightly packed rows, as the pixels are
    // stored.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string("PNG: ") + image.message);
    }
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string("PNG: ") + image.message);
    }
    // The second call sets size to the bytes written, so the vector is trimmed to exactly the
    // picture.
    encoded.resize(size);
    return encoded;
}

std::expected<std::vector<std::uint8_t>, std::string> Texture2D::EncodeToJPG(int quality) const {
    if (auto refused = Unencodable(*this)) return std::unexpected(*refused);
    jpeg_compress_struct info{};
    detail::JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = detail::JpegErrorExit;
    // A null pointer with size 0 makes jpeg_mem_dest allocate the buffer itself and enlarge it as
    // needed.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool ok = CompressJpeg(info, error, *this, quality, out, size);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> encoded;
    // The bytes are copied because the buffer comes from malloc and must go back through free,
    // which a vector cannot take over.
    if (ok) encoded.assign(out, out + size);
    std::free(out);
    if (!ok) return std::unexpected(std::string("JPEG: ") + error.message);
    return encoded;
}

}  // namespace moon
