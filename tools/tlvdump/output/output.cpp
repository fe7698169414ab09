// SPDX-License-Identifier: MIT
#include "output/output.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace tlvdump {

Output::Output(std::FILE *stream) : stream_(stream) {}

void Output::failed() {
    // A nonzero errno_ doubles as the failed flag, so EIO stands in when the call left errno at 0.
    // A later failure doesn't replace the first.
    if (errno_ == 0) errno_ = errno != 0 ? errno : EIO;
}

void Output::write(const void *bytes, size_t n) {
    if (errno_ != 0 || n == 0) return;
    // Cleared so that failed() can't pick up a value left by some earlier call.
    errno = 0;
    if (std::fwrite(bytes, 1, n, stream_) != n) failed();
}

void Output::text(const char *s) { write(s, std::strlen(s)); }

void Output::format(const char *fmt, ...) {
    if (errno_ != 0) return;
    va_list args;
    va_start(args, fmt);
    errno = 0;
    const int rc = std::vfprintf(stream_, fmt, args);
    va_end(args);
    if (rc < 0) failed();
}

bool Output::finish(std::string *error) {
    errno = 0;
    // After an earlier failure the flush is skipped and that first reason is reported.
    if (errno_ == 0 && (std::fflush(stream_) != 0 || std::ferror(stream_))) failed();
    if (errno_ == 0) return true;
    *error = std::string("error writing standard output: ") + std::strerror(errno_);
    return false;
}

}  // namespace tlvdump
