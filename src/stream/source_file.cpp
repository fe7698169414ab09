// SPDX-License-Identifier: MIT
// A frame reader over a stdio stream.
#include <tlv/frame.h>

#include <cerrno>
#include <cstdio>

#include "reader.hpp"

namespace {

// fread stops short at the end of the file or on an error; a short read
// with bytes is handed on as it is, and the next call finds which it was.
int32_t read_file(void *context, void *into, uint32_t size) {
    auto *file = static_cast<FILE *>(context);
    const size_t got = std::fread(into, 1, size, file);
    if (got != 0) return static_cast<int32_t>(got);
    if (std::ferror(file) == 0) return 0;
    const int error = errno > 0 ? errno : EIO;
    std::clearerr(file);  // a later call retries the read
    return -error;
}

}  // namespace

extern "C" int32_t tlv_frame_reader_open_file(tlv_frame_reader **reader, FILE *file,
                                              uint32_t largest) {
    if (file == nullptr) {
        if (reader != nullptr) *reader = nullptr;
        return TLV_RC_BAD_PARAM;
    }
    return tlv::stream::open_reader(reader, read_file, file, nullptr, 0, largest);
}
