// SPDX-License-Identifier: MIT
#include "input/stream_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tlvdump {

namespace {

// Reads a descriptor in chunks into buffer_, where start_ and end_ bound the bytes read but not
// yet consumed. need() returns at once when enough are there; otherwise fill() moves them to the
// front, makes room and reads on. consume() advances start_ and the stream offset together. Both
// fill() and consume() can move the bytes or replace the buffer, so a pointer from data() must be
// taken again after either.
std::string cannot(const char *what, const std::string &name, int error) {
    return std::string("cannot ") + what + " " + name + ": " + std::strerror(error);
}

}  // namespace

StreamReader::~StreamReader() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool StreamReader::open(const std::string &path, std::string *error) {
    const bool standard = path.empty() || path == "-";
    name_ = standard ? "standard input" : path;
    fd_ = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    owned_ = !standard;
    if (fd_ < 0) {
        *error = cannot("open", name_, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        *error = cannot("read", name_, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = cannot("read", name_, EISDIR);
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (S_ISREG(st.st_mode)) (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

bool StreamReader::need(size_t n, std::string *error) {
    if (available() >= n) return true;
    return fill(n, error);
}

bool StreamReader::fill(size_t n, std::string *error) {
    // The bytes still needed move to the front, and the buffer grows to
    // hold `n` of them and one chunk more.
    if (start_ != 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, available());
        end_ -= start_;
        start_ = 0;
    }
    // The extra chunk lets one read fetch more than was asked for: need(4) on a fresh reader makes
    // room for 65540 bytes.
    if (buffer_.size() < n + kChunk) buffer_.resize(n + kChunk);
    // Once a read has returned 0, at_end_ stays set and no further read is made, so a terminal is
    // not asked again.
    while (end_ < n && !at_end_) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = cannot("read", name_, errno);
            return false;
        }
        if (got == 0) at_end_ = true;
        end_ += static_cast<size_t>(got);
    }
    return end_ >= n;
}

void StreamReader::consume(size_t n) {
    start_ += n;
    offset_ += n;
    // With nothing left over, going back to 0 spares the next fill() its memmove.
    if (start_ == end_) start_ = end_ = 0;
    // A buffer grown for one large record goes back to its usual size.
    if (start_ == 0 && end_ == 0 && buffer_.size() > 4 * kChunk) std::vector<uint8_t>(2 * kChunk).swap(buffer_);
}

}  // namespace tlvdump
