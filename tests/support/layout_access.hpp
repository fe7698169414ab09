// SPDX-License-Identifier: MIT
// The four array layouts (and the legacy form of the 32-bit aligned one)
// behind one interface, for tests that run the same cases on each: the
// layout's sizes, its exported primitives with 32-bit numbers, and element
// headers written byte by byte without the library.
#pragma once

#include <tlv/aligned.h>
#include <tlv/array16.h>
#include <tlv/array32.h>

#include <string>
#include <utility>
#include <vector>

#include "wire.hpp"

namespace tlvtest {

// Header bytes: two numbers of `Width` bytes, in network or host order.
template <class Width>
Bytes two_numbers(uint32_t a, uint32_t b, uint8_t net) {
    // Encodes one number. The cast to Width drops high bits, so 0x10007 in a 16-bit header becomes
    // 7. In network order, type 7 and length 2 give 00 07 00 02 for a 16-bit Width and eight bytes
    // for a 32-bit one.
    auto one = [net](uint32_t v) {
        const Width w = static_cast<Width>(v);
        if (!net) return host(w);
        return sizeof(Width) == 2 ? be16(static_cast<uint16_t>(w)) : be32(static_cast<uint32_t>(w));
    };
    return concat({one(a), one(b)});
}

// The 16-bit families share their walk signatures; Family adapts one of them.
template <class Number>
using NextFn = int32_t (*)(const void *, Number *, Number *, const void **, uint8_t,
                           const void **);
// Unlike NextFn it has no cursor: the type goes in by value and one call does the whole search.
template <class Number>
using FindFn = int32_t (*)(const void *, Number, Number *, const void **, uint8_t);

// Lets a 16-bit walk fill the 32-bit variables that the layout-independent tests use. type and
// length are dereferenced here whatever fn returns, so they must not be null; tests of null
// outputs have to call the library function directly.
template <class Number>
int32_t next_of(NextFn<Number> fn, const void *array, uint32_t *type, uint32_t *length,
                const void **value, uint8_t net, const void **cursor) {
    // Zeroed because both are copied out even after a failed call; the caller then gets 0 and not
    // an indeterminate number if fn wrote nothing.
    Number t = 0, l = 0;
    const int32_t rc = fn(array, &t, &l, value, net, cursor);
    *type = t;
    *length = l;
    return rc;
}

// The same widening for a search. The wanted type is narrowed first, so asking for 0x10007
// searches for 7, and *length is overwritten on failure as well.
template <class Number>
int32_t find_of(FindFn<Number> fn, const void *array, uint32_t type, uint32_t *length,
                const void **value, uint8_t net) {
    Number l = 0;
    const int32_t rc = fn(array, static_cast<Number>(type), &l, value, net);
    *length = l;
    return rc;
}

// Each layout is a set of static members that a test takes as a template argument. Derived layouts
// hide the members that differ and inherit the rest. Nothing is virtual, so a call must name the
// layout itself, as in L::add, to reach the right version.
struct Packed16 {
    static constexpr const char *name = "Packed16";
    static constexpr uint32_t header = 4, align = 1;
    static constexpr bool has_find = true;
    // The legacy mode is set without naming an array, so it outlasts the test that set it. A test
    // calls enter() first so that a preceding Aligned32Legacy run cannot change its results.
    static void enter() { tlv32_aligned_set_legacy_mode(0); }
    static Bytes header_bytes(uint32_t type, uint32_t length, uint8_t net) {
        return two_numbers<uint16_t>(type, length, net);
    }
    static int32_t check(const void *a, uint32_t size, uint8_t net, uint32_t *end) {
        return tlv_array_check(a, size, net, end);
    }
    static int32_t size(const void *a, uint8_t net) { return tlv_array_size_get(a, net); }
    static uint32_t count(const void *a, uint8_t net) {
        return static_cast<uint32_t>(tlv_array_get_num_tlvs(a, net));
    }
    // Type and length are cut to 16 bits on the way in: a length of 65536 would arrive as 0. Cases
    // shared with the 32-bit layouts must therefore stay at 65535 or below here.
    static int32_t add(void *a, uint32_t capacity, uint32_t type, uint32_t length,
                       const void *value, uint8_t net) {
        return tlv_array_add_tlv(a, static_cast<int32_t>(capacity), static_cast<uint16_t>(type),
                                 static_cast<uint16_t>(length), value, net);
    }
    static int32_t next(const void *a, uint32_t *type, uint32_t *length, const void **value,
                        uint8_t net, const void **cursor) {
        return next_of<uint16_t>(tlv_array_get_next_tlv, a, type, length, value, net, cursor);
    }
    static int32_t find(const void *a, uint32_t type, uint32_t *length, const void **value,
                        uint8_t net) {
        return find_of<uint16_t>(tlv_array_find_tlv, a, type, length, value, net);
    }
};

// Takes the 4-byte header, header_bytes, has_find and enter from Packed16, since the two differ
// only in the padding after a value and in the functions called.
struct Aligned16 : Packed16 {
    static constexpr const char *name = "Aligned16";
    static constexpr uint32_t align = 4;
    static int32_t check(const void *a, uint32_t size, uint8_t net, uint32_t *end) {
        return tlv_aligned_array_check(a, size, net, end);
    }
    static int32_t size(const void *a, uint8_t net) { return tlv_aligned_array_size_get(a, net); }
    static uint32_t count(const void *a, uint8_t net) { return tlv_aligned_array_get_num_tlvs(a, net); }
    static int32_t add(void *a, uint32_t capacity, uint32_t type, uint32_t length,
                       const void *value, uint8_t net) {
        return tlv_aligned_array_add_tlv(a, static_cast<int32_t>(capacity),
                                         static_cast<uint16_t>(type),
                                         static_cast<uint16_t>(length), value, net);
    }
    static int32_t next(const void *a, uint32_t *type, uint32_t *length, const void **value,
                        uint8_t net, const void **cursor) {
        return next_of<uint16_t>(tlv_aligned_array_get_next_tlv, a, type, length, value, net,
                                 cursor);
    }
    static int32_t find(const void *a, uint32_t type, uint32_t *length, const void **value,
                        uint8_t net) {
        return find_of<uint16_t>(tlv_aligned_array_find_tlv, a, type, length, value, net);
    }
};

// Type and length take four bytes each, so they reach the library without narrowing.
struct Packed32 {
    static constexpr const char *name = "Packed32";
    static constexpr uint32_t header = 8, align = 1;
    // Tests must look at this flag before they rely on find.
    static constexpr bool has_find = false;
    static void enter() { tlv32_aligned_set_legacy_mode(0); }
    static Bytes header_bytes(uint32_t type, uint32_t length, uint8_t net) {
        return two_numbers<uint32_t>(type, length, net);
    }
    static int32_t check(const void *a, uint32_t size, uint8_t net, uint32_t *end) {
        return tlv32_array_check(a, size, net, end);
    }
    static int32_t size(const void *a, uint8_t net) { return tlv32_array_size_get(a, net); }
    static uint32_t count(const void *a, uint8_t net) {
        return static_cast<uint32_t>(tlv32_array_get_num_tlvs(a, net));
    }
    static int32_t add(void *a, uint32_t capacity, uint32_t type, uint32_t length,
                       const void *value, uint8_t net) {
        return tlv32_array_add_tlv(a, capacity, type, length, value, net);
    }
    static int32_t next(const void *a, uint32_t *type, uint32_t *length, const void **value,
                        uint8_t net, const void **cursor) {
        return tlv32_array_get_next_tlv(a, type, length, value, net, cursor);
    }
    // Keeps test code that names L::find compiling for this layout. It reports an error and leaves
    // the outputs untouched, so a caller must not read them.
    static int32_t find(const void *, uint32_t, uint32_t *, const void **, uint8_t) {
        return TLV_RC_ERROR;
    }
};

// Inherits the 8-byte header and, with has_find false, the find that only returns an error.
struct Aligned32 : Packed32 {
    static constexpr const char *name = "Aligned32";
    static constexpr uint32_t align = 4;
    static int32_t check(const void *a, uint32_t size, uint8_t net, uint32_t *end) {
        return tlv32_aligned_array_check(a, size, net, end);
    }
    static int32_t size(const void *a, uint8_t net) { return tlv32_aligned_array_size_get(a, net); }
    static uint32_t count(const void *a, uint8_t net) { return tlv32_aligned_array_get_num_tlvs(a, net); }
    static int32_t add(void *a, uint32_t capacity, uint32_t type, uint32_t length,
                       const void *value, uint8_t net) {
        return tlv32_aligned_array_add_tlv(a, capacity, type, length, value, net);
    }
    static int32_t next(const void *a, uint32_t *type, uint32_t *length, const void **value,
                        uint8_t net, const void **cursor) {
        return tlv32_aligned_array_get_next_tlv(a, type, length, value, net, cursor);
    }
};

// The 32-bit aligned layout with the legacy mode on: in network order each
// header number is 16 bits in the first half of its 4-byte slot.
struct Aligned32Legacy : Aligned32 {
    static constexpr const char *name = "Aligned32Legacy";
    // Leaves the mode on after the test; the enter() of the other layouts switches it off again.
    static void enter() { tlv32_aligned_set_legacy_mode(1); }
    static Bytes header_bytes(uint32_t type, uint32_t length, uint8_t net) {
        // Host order is written as in Aligned32, since the legacy form applies to network order
        // alone.
        if (!net) return Aligned32::header_bytes(type, length, net);
        // Type 7 with length 2 becomes 00 07 00 00 00 02 00 00. The header keeps its eight bytes,
        // so element_size holds for this layout too, but numbers above 65535 lose their high half.
        return concat({be16(static_cast<uint16_t>(type)), {0, 0},
                       be16(static_cast<uint16_t>(length)), {0, 0}});
    }
};

// Test names for typed suites.
struct LayoutName {
    // GoogleTest calls this with the index of the type in the list; the index is not needed
    // because the layout names are distinct.
    template <class L>
    static std::string GetName(int) {
        return L::name;
    }
};

// Header plus the value rounded up to align, which must be a power of two for the mask to work.
// Length 5 gives 4 + 8 = 12 in Aligned16; in Packed16 the mask clears nothing and the result is 4
// + 5 = 9. An empty value takes the header alone.
template <class L>
constexpr uint32_t element_size(uint32_t length) {
    return L::header + ((length + L::align - 1) & ~(L::align - 1));
}

// Overwrites the first four bytes in place, so the array must already hold at least four. The
// elements are not looked at, so a test can also store a count that disagrees with them.
inline void store_count(Bytes &array, uint32_t count, uint8_t net) {
    const Bytes c = net ? be32(count) : host(count);
    std::copy(c.begin(), c.end(), array.begin());
}

// An array of layout L written byte by byte: padding bytes are zero.
template <class L>
Bytes array_bytes(const std::vector<std::pair<uint32_t, Bytes>> &elements, uint8_t net) {
    Bytes out(4, 0);
    store_count(out, static_cast<uint32_t>(elements.size()), net);
    for (const auto &e : elements) {
        const Bytes head = L::header_bytes(e.first, static_cast<uint32_t>(e.second.size()), net);
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), e.second.begin(), e.second.end());
        // The header and value are already in out, so this adds the padding alone: for five value
        // bytes in Aligned16, 12 - 4 - 5 = 3 zeros. In the packed layouts the size stays as it is.
        out.resize(out.size() + element_size<L>(static_cast<uint32_t>(e.second.size())) -
                   L::header - e.second.size(), 0);
    }
    return out;
}

}  // namespace tlvtest
