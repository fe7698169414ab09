// SPDX-License-Identifier: MIT
// The four TLV array layouts, described by small traits.
//
// Everything in which the layouts differ is named here and nowhere else:
//   Field       width and encoding of the type and length fields
//   Number      the C type of types and lengths at the interface
//   Wrap        the width in which the wire size of an element is computed
//               (sizes of over-long values wrap, as the layout defines them)
//   header      bytes before the value
//   align       elements are padded to a multiple of this
//   max_length  longest value whose element size the layout can express;
//               adds and repacking refuse anything longer
//   empty_walk  which stored counts make a walk step refuse
// The reading rules (element size, header fields) are below, once, in
// Rules<L>; the library's operations build on them in its array core, and
// the header-only C++ layer reads checked arrays with them.
//
// This header is part of the installed interface only as an implementation
// detail of <tlv/tlv.hpp>; nothing in it is exported from the library.
#pragma once

#include <tlv/detail/byte_order.hpp>

namespace tlv::arrays {

enum class EmptyWalk {
    refuse_not_positive,  // count <= 0 as a signed number
    refuse_zero,          // count == 0; a count of 2^31 or more is walked
};

struct Packed16 {
    using Field = Field16;
    using Number = uint16_t;
    using Wrap = uint16_t;
    static constexpr uint32_t header = 4;
    static constexpr uint32_t align = 1;
    static constexpr uint64_t max_length = TLV_ARRAY16_MAX_LENGTH;
    static constexpr EmptyWalk empty_walk = EmptyWalk::refuse_not_positive;
};

struct Aligned16 {
    using Field = Field16;
    using Number = uint16_t;
    using Wrap = uint16_t;
    static constexpr uint32_t header = 4;
    static constexpr uint32_t align = 4;
    static constexpr uint64_t max_length = 65528;
    static constexpr EmptyWalk empty_walk = EmptyWalk::refuse_not_positive;
};

struct Packed32 {
    using Field = Field32;
    using Number = uint32_t;
    using Wrap = uint32_t;
    static constexpr uint32_t header = 8;
    static constexpr uint32_t align = 1;
    static constexpr uint64_t max_length = UINT32_MAX - 8;
    static constexpr EmptyWalk empty_walk = EmptyWalk::refuse_zero;
};

struct Aligned32 {
    using Field = Field32;
    using Number = uint32_t;
    using Wrap = uint32_t;
    static constexpr uint32_t header = 8;
    static constexpr uint32_t align = 4;
    static constexpr uint64_t max_length = UINT32_MAX - 8 - 3;
    static constexpr EmptyWalk empty_walk = EmptyWalk::refuse_zero;
};

// The 32-bit aligned layout in its legacy form with network order: same
// sizes, but each header number holds only 16 bits.
struct Aligned32Legacy : Aligned32 {
    using Field = Field16InSlot32;
    static constexpr uint64_t max_length = UINT16_MAX;
};

// What every reader of a layout steps by: the element size and the header
// fields, written once.
template <class L>
struct Rules {
    // Wire size of an element with a value of `length` bytes, computed in
    // the layout's own width: the rule every reader steps by.
    static constexpr uint32_t element_size(uint32_t length) {
        const uint32_t padded = (length + (L::align - 1)) & ~(L::align - 1);
        return static_cast<typename L::Wrap>(L::header + padded);
    }

    // Exact size of an element; equals element_size for every length the
    // layout accepts (length <= max_length).  Computed in N, 64 bits unless
    // the caller knows the length is one the layout carries, whose size
    // fits any N of 32 bits or more.
    template <class N = uint64_t>
    static constexpr N exact_size(N length) {
        return L::header + ((length + (L::align - 1)) & ~N{L::align - 1});
    }

    static uint32_t type_at(const uint8_t *element, bool net) {
        return L::Field::read(element, net);
    }
    static uint32_t length_at(const uint8_t *element, bool net) {
        return L::Field::read(element + L::Field::slot, net);
    }
    // An element's length, read the shortest way for a walk that reads
    // only the lengths, such as the check.
    static uint32_t length_alone_at(const uint8_t *element, bool net) {
        return L::Field::read_second(element, net);
    }
};

}  // namespace tlv::arrays
