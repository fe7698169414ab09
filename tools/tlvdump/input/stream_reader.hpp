// SPDX-License-Identifier: MIT
// The input read as a stream, in chunks: a file, a pipe or a socket of any
// length, never mapped nor read whole.  The reader holds the bytes its
// caller still needs (one record, one line) and at most one chunk more, so
// memory stays flat however long the stream is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlvdump {

class StreamReader {
public:
    // Bytes asked of the system at a time.
    static constexpr size_t kChunk = size_t{1} << 16;

    StreamReader() = default;
    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;
    ~StreamReader();

    // `path` empty or "-": standard input.  False with a one-line reason
    // that names the input.
    [[nodiscard]] bool open(const std::string &path, std::string *error);
    const std::string &name() const { return name_; }

    // Makes the first `n` bytes not yet consumed available at data(),
    // reading as needed: true when they are there; false at the end of the
    // input (available() then tells how many there were) or on a read
    // error (`error` set, else left empty).
    [[nodiscard]] bool need(size_t n, std::string *error);

    // Makes at least one byte more available than now: false at the end.
    [[nodiscard]] bool more(std::string *error) { return need(available() + 1, error); }

    const uint8_t *data() const { return buffer_.data() + start_; }
    size_t available() const { return end_ - start_; }

    // Drops the first `n` available bytes.
    void consume(size_t n);

    // The offset in the stream of data()[0].
    uint64_t offset() const { return offset_; }

private:
    [[nodiscard]] bool fill(size_t n, std::string *error);

    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    bool at_end_ = false;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0, end_ = 0;
    uint64_t offset_ = 0;
};

}  // namespace tlvdump
