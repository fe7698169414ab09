// SPDX-License-Identifier: MIT
// The bytes of the input file or of standard input.  A regular file is
// mapped, so even a large capture costs no copy; anything else (a pipe, a
// terminal) is read to its end into memory.  No input may be longer than
// the largest array (2^31 - 1 bytes): a longer one is refused, and a pipe
// is read no further than one byte past that.  A stream of records
// (--records), of any length, is read by StreamReader (stream_reader.hpp)
// instead, in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "input/growing_buffer.hpp"
#include "input/page_mapper.hpp"

namespace tlvdump {

// The longest input read.
constexpr size_t kLargestInput = INT32_MAX;

class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    // `path` empty or "-" reads standard input.  False with a one-line
    // reason that names the file, for any input that cannot be read or is
    // longer than kLargestInput.
    [[nodiscard]] bool open(const std::string &path, std::string *error);

    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    [[nodiscard]] bool read_all(int fd, const std::string &name, std::string *error);

    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    void *map_ = nullptr;
    size_t map_size_ = 0;
    GrowingBuffer buffer_{kLargestInput + size_t{1}};  // one byte more tells a longer input
    PageMapper mapper_;  // stopped before the mapping goes
};

}  // namespace tlvdump
