#pragma once
// libjpeg reports fatal errors through error_exit, which must not return: it jumps back
// to the setjmp of the code that called libjpeg, which then cleans up. Shared by the
// JPEG decoder and encoder of Texture2D.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace moon::detail {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

}  // namespace moon::detail
