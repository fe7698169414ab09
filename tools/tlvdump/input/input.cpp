// SPDX-License-Identifier: MIT
#include "input/input.hpp"

#include "cannot.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tlvdump {

namespace {

// Presents the whole input as one read-only run of bytes, data_ and size_, valid as long as the
// Input lives. open() maps a regular file that has a size and starts the page mapper on it; a
// pipe, an empty file or a file that mmap refuses goes to read_all(), which collects the bytes in
// buffer_. The kLargestInput limit is kept on both ways, from st_size or by counting while
// reading. A descriptor opened here is closed when open() returns, while standard input is left
// open.
std::string too_long(const std::string &name) {
    return "cannot read " + name + ": longer than " + std::to_string(kLargestInput) +
           " bytes, the largest array there can be";
}

class Descriptor {
public:
    explicit Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~Descriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

}  // namespace

Input::~Input() {
    // The mapper's thread reads from this mapping, so it must have ended before munmap: touching
    // an unmapped page would kill the process.
    mapper_.stop();
    if (map_ != nullptr) ::munmap(map_, map_size_);
}

bool Input::open(const std::string &path, std::string *error) {
    const bool standard = path.empty() || path == "-";
    const std::string name = standard ? "standard input" : path;
    Descriptor fd(standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC), !standard);
    if (fd.get() < 0) {
        *error = cannot("open", name, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        *error = cannot("read", name, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = cannot("read", name, EISDIR);
        return false;
    }
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kLargestInput) {
        *error = too_long(name);
        return false;
    }
    // mmap refuses a length of zero, and some special files report size 0 yet have content, so
    // these are read instead.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t size = static_cast<size_t>(st.st_size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            mapper_.start(map, size);
            map_ = map;
            map_size_ = size;
            data_ = static_cast<const uint8_t *>(map);
            size_ = size;
            return true;
        }
    }
    return read_all(fd.get(), name, error);
}

bool Input::read_all(int fd, const std::string &name, std::string *error) {
    // One byte more than the largest input tells a longer one.
    constexpr size_t kEnough = kLargestInput + 1;
    size_t used = 0;
    for (;;) {
        if (used == buffer_.capacity()) {
            // Starts at 65536 bytes and doubles. Past half of kEnough it goes straight to kEnough,
            // as doubling would ask for more than buffer_ may hold.
            const size_t grown = used == 0 ? size_t{1} << 16 : used > kEnough / 2 ? kEnough : used * 2;
            if (!buffer_.reserve(grown)) {
                *error = cannot("read", name, errno);
                return false;
            }
        }
        const ssize_t n = ::read(fd, buffer_.data() + used, buffer_.capacity() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = cannot("read", name, errno);
            return false;
        }
        used += static_cast<size_t>(n);
        if (used == kEnough) {
            *error = too_long(name) + "; stopped reading";
            return false;
        }
    }
    // Taken only after the loop, because reserve() may have moved the bytes.
    data_ = buffer_.data();
    size_ = used;
    return true;
}

}  // namespace tlvdump
