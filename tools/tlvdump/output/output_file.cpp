// SPDX-License-Identifier: MIT
#include "output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tlvdump {

namespace {

std::string cannot(const char *what, const std::string &path, int error) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The permissions a new file gets from the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool replace_file(const std::string &path, const uint8_t *bytes, size_t size, std::string *error) {
    std::string name = path + ".XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = cannot("create", path, errno);
        return false;
    }
    name = temp.data();
    int failure = 0;
    if (::fchmod(fd, new_file_mode()) != 0 || !write_all(fd, bytes, size)) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(name.c_str(), path.c_str()) != 0) failure = errno;
    if (failure == 0) return true;
    ::unlink(name.c_str());
    *error = cannot("write", path, failure);
    return false;
}

}  // namespace tlvdump
