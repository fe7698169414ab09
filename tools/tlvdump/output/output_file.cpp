// SPDX-License-Identifier: MIT
#include "output/output_file.hpp"

#include "cannot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tlvdump {

namespace {

bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        // write() may take fewer bytes than asked: if it takes 4 of 10, the loop goes on with the
        // other 6.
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
    // The mask can only be read by setting it, so the old one is put straight back. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// After a successful commit() fd_ is -1 and temp_ is empty, so nothing happens here; otherwise the
// temporary file is removed.
ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacementFile::create(const std::string &path, std::string *error) {
    // Beside the target, so that rename() stays within one file system. mkstemp() fills in the X's
    // in place, hence the writable, null-terminated copy.
    std::string name = path + ".XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    fd_ = ::mkstemp(temp.data());
    if (fd_ < 0) {
        *error = cannot("create", path, errno);
        return false;
    }
    path_ = path;
    temp_ = temp.data();
    // mkstemp() creates the file with mode 0600. A failure here is kept, and commit() then doesn't
    // rename.
    if (::fchmod(fd_, new_file_mode()) != 0) failure_ = errno;
    return true;
}

void ReplacementFile::write(const uint8_t *bytes, size_t size) {
    if (failure_ == 0 && !write_all(fd_, bytes, size)) failure_ = errno;
}

bool ReplacementFile::commit(std::string *error) {
    // Closed before the rename because close() can report a late write error. fd_ is reset even
    // then, so the destructor doesn't close it again.
    if (::close(fd_) != 0 && failure_ == 0) failure_ = errno;
    fd_ = -1;
    if (failure_ == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) failure_ = errno;
    if (failure_ == 0) {
        temp_.clear();
        return true;
    }
    *error = cannot("write", path_, failure_);
    return false;
}

bool replace_file(const std::string &path, const uint8_t *bytes, size_t size, std::string *error) {
    ReplacementFile file;
    if (!file.create(path, error)) return false;
    file.write(bytes, size);
    return file.commit(error);
}

}  // namespace tlvdump
