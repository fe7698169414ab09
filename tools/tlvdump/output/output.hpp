// SPDX-License-Identifier: MIT
// Standard output with every write checked: the first failure is kept and
// reported once at the end, with the final flush.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tlvdump {

class Output {
public:
    explicit Output(std::FILE *stream);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void write(const void *bytes, size_t n);
    void text(const std::string &s) { write(s.data(), s.size()); }
    void text(const char *s);
    void format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Flushes; false with a one-line reason when any write or the flush
    // failed.
    [[nodiscard]] bool finish(std::string *error);

private:
    void failed();

    std::FILE *stream_;
    int errno_ = 0;
};

}  // namespace tlvdump
