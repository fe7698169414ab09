// SPDX-License-Identifier: MIT
// A frame reader over a file descriptor.
#include <tlv/frame.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "reader.hpp"

namespace {

int32_t read_fd(void *context, void *into, uint32_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(context));
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        // fill asks for at most INT32_MAX bytes, so the count fits.
        if (got >= 0) return static_cast<int32_t>(got);
        // A read interrupted by a signal is repeated; other failures must return below 0, since 0
        // means the stream has ended.
        if (errno != EINTR) return errno > 0 ? -errno : -EIO;
    }
}

}  // namespace

extern "C" int32_t tlv_frame_reader_open_fd(tlv_frame_reader **reader, int fd,
                                            uint32_t largest) {
    if (fd < 0) {
        if (reader != nullptr) *reader = nullptr;
        return TLV_RC_BAD_PARAM;
    }
    // The descriptor's number itself travels as the context pointer; read_fd casts it back.
    return tlv::stream::open_reader(reader, read_fd, reinterpret_cast<void *>(intptr_t{fd}),
                                    nullptr, 0, largest);
}
