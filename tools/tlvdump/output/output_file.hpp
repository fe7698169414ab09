// SPDX-License-Identifier: MIT
// Writes a whole file at once or not at all: the bytes go to a new file
// beside it, which then takes the file's name.  A reader of the file sees
// the old bytes or the new ones, and a failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tlvdump {

// False with a one-line reason naming the file; then nothing is left behind.
[[nodiscard]] bool replace_file(const std::string &path, const uint8_t *bytes, size_t size, std::string *error);

// The same, written piece by piece: the new file takes the name at
// commit(), and is removed when the object goes without a commit.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;
    ~ReplacementFile();

    [[nodiscard]] bool create(const std::string &path, std::string *error);
    // A failure is kept and reported by commit().
    void write(const uint8_t *bytes, size_t size);
    [[nodiscard]] bool commit(std::string *error);

private:
    std::string path_, temp_;
    int fd_ = -1;
    int failure_ = 0;
};

}  // namespace tlvdump
