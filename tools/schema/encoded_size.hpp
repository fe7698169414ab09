// SPDX-License-Identifier: MIT
// What the encoded size of a message is known to be when its code is
// generated: the fewest and the most bytes an encoding that succeeds can
// take, the count word included.  The wire does not depend on the target,
// so neither do these.
#pragma once

#include <cstdint>

#include "model.hpp"

namespace tlv::schema {

struct EncodedSize {
    uint64_t least = 0;
    uint64_t most = 0;
    bool bounded = false;  // `most` holds: no variable array on the way

    // Every encoding that succeeds takes `least` bytes.
    bool fixed() const { return bounded && least == most; }
};

// The bounds of encodings of `m` that succeed (an encoding of more than
// INT32_MAX bytes does not, nor does a nested value of more than 65531).
EncodedSize encoded_size(const Message &m);

}  // namespace tlv::schema
