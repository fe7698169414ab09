// SPDX-License-Identifier: MIT
// The operations shared by the four TLV array layouts, written once over a
// layout's traits (<tlv/detail/layouts.hpp>).
//
// Arithmetic on sizes, capacities and used-byte counts is done in 64 bits, so
// no sum can wrap past a capacity test: an element is written only when the
// bytes in use after it are at most the capacity the caller gave.
#pragma once

#include <tlv/status.h>

#include <tlv/detail/layouts.hpp>

namespace tlv::arrays {

template <class L>
struct Layout : Rules<L> {
    using Traits = L;
    using Number = typename L::Number;
    using Rules<L>::element_size;
    using Rules<L>::exact_size;
    using Rules<L>::type_at;
    using Rules<L>::length_at;

    // Bytes in use, count word included: 4 + the sizes of the elements that
    // a signed reading of the count walks.
    static uint64_t used_bytes(const uint8_t *array, bool net) {
        const int32_t count = as_signed(read_count(array, net));
        uint64_t used = 4;
        for (int32_t i = 0; i < count; ++i) used += element_size(length_at(array + used, net));
        return used;
    }

    static int32_t total_size(const void *array, bool net) {
        if (array == nullptr) return TLV_RC_ERROR;
        return static_cast<int32_t>(static_cast<uint32_t>(used_bytes(bytes(array), net)));
    }

    static uint32_t count(const void *array, bool net) {
        return array == nullptr ? 0 : read_count(bytes(array), net);
    }

    // Writes one element at base + at and stores count + 1 at count_word,
    // provided used + the element's size fits the capacity.  Nothing is
    // written on a refusal.  *size receives the element's size.
    [[nodiscard]] static int32_t place(uint8_t *count_word, uint32_t count, uint8_t *base,
                                       uint64_t at, int64_t used, int64_t capacity, uint32_t type,
                                       uint32_t length, const void *value, bool net,
                                       uint32_t *size) {
        if (length > L::max_length) return TLV_RC_ERROR;
        if (length != 0 && value == nullptr) return TLV_RC_ERROR;
        const uint64_t need = exact_size(length);
        if (used + static_cast<int64_t>(need) > capacity) return TLV_RC_ERROR;

        uint8_t *element = base + at;
        L::Field::write(element, type, net);
        L::Field::write(element + L::Field::slot, length, net);
        // A value already in its place (built there by the caller) is not
        // copied onto itself.
        if (length != 0 && value != element + L::header)
            copy_value(element + L::header, value, length);
        write_count(count_word, count + 1, net);
        *size = static_cast<uint32_t>(need);
        return TLV_RC_OK;
    }

    // Adds after the last element, found by walking the array.
    [[nodiscard]] static int32_t add(void *array, int64_t capacity, uint32_t type, uint32_t length,
                                     const void *value, bool net) {
        if (array == nullptr) return TLV_RC_ERROR;
        uint8_t *a = bytes(array);
        const uint64_t used = used_bytes(a, net);
        uint32_t size;
        return place(a, read_count(a, net), a, used, static_cast<int64_t>(used), capacity, type,
                     length, value, net, &size);
    }

    // Appends at the caller's cursor; `Used` is the caller's counter type.
    // An empty array restarts the caller's state before anything is checked.
    template <class Used>
    [[nodiscard]] static int32_t append(void *array, void **cursor, Used *used, int64_t capacity,
                                        uint32_t type, uint32_t length, const void *value,
                                        bool net) {
        if (array == nullptr || cursor == nullptr || used == nullptr) return TLV_RC_ERROR;
        uint8_t *a = bytes(array);
        const uint32_t count = read_count(a, net);
        if (count == 0) {
            *used = 4;
            *cursor = a + 4;
        }
        if (*cursor == nullptr) return TLV_RC_ERROR;
        uint32_t size;
        const int32_t rc = place(a, count, bytes(*cursor), 0, static_cast<int64_t>(*used),
                                 capacity, type, length, value, net, &size);
        if (rc != TLV_RC_OK) return rc;
        *used = static_cast<Used>(*used + size);
        *cursor = bytes(*cursor) + size;
        return TLV_RC_OK;
    }

    static bool walk_refused(uint32_t count) {
        return L::empty_walk == EmptyWalk::refuse_not_positive ? as_signed(count) <= 0
                                                               : count == 0;
    }

    [[nodiscard]] static int32_t get_next(const void *array, Number *type, Number *length,
                                          const void **value, bool net, const void **cursor) {
        if (array == nullptr || type == nullptr || length == nullptr || value == nullptr ||
            cursor == nullptr)
            return TLV_RC_ERROR;
        if (walk_refused(read_count(bytes(array), net))) return TLV_RC_ERROR;
        if (*cursor == nullptr) *cursor = bytes(array) + 4;

        const uint8_t *element = bytes(*cursor);
        const uint32_t len = length_at(element, net);
        *type = static_cast<Number>(type_at(element, net));
        *length = static_cast<Number>(len);
        *value = element + L::header;
        *cursor = element + element_size(len);
        return TLV_RC_OK;
    }

    // First element of `type`; absence is success with *value NULL.  The
    // count is compared unsigned here, so a top-bit count reaches the walk,
    // whose refusal is returned.
    [[nodiscard]] static int32_t find(const void *array, Number type, Number *length,
                                      const void **value, bool net) {
        if (length == nullptr || value == nullptr) return TLV_RC_ERROR;
        *value = nullptr;
        *length = 0;
        const uint32_t n = count(array, net);
        const void *cursor = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            Number t, len;
            const void *v;
            const int32_t rc = get_next(array, &t, &len, &v, net, &cursor);
            if (rc != TLV_RC_OK) return rc;
            if (t == type) {
                *value = v;
                *length = len;
                break;
            }
        }
        return TLV_RC_OK;
    }
};

// Copies a whole array between two layouts that share their header (packed
// and aligned of one width).  Headers and values are copied byte for byte;
// `net` only says how to read the count and the lengths.  A refusal leaves
// the elements copied so far in dst and dst's count word unwritten.
template <class From, class To>
[[nodiscard]] int32_t repack(void *dst, int64_t capacity, const void *src, bool net) {
    static_assert(From::header == To::header, "repacking keeps the element header");
    constexpr uint64_t longest = From::max_length < To::max_length ? From::max_length
                                                                   : To::max_length;
    if (dst == nullptr || src == nullptr) return TLV_RC_ERROR;
    const uint8_t *s = bytes(src);
    uint8_t *d = bytes(dst);

    const int32_t count = as_signed(read_count(s, net));
    uint64_t read = 4, used = 4;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t length = Layout<From>::length_at(s + read, net);
        if (length > longest) return TLV_RC_ERROR;
        const uint64_t out = Layout<To>::exact_size(length);
        if (static_cast<int64_t>(used + out) > capacity) return TLV_RC_ERROR;
        std::memcpy(d + used, s + read, From::header + length);
        used += out;
        read += Layout<From>::exact_size(length);
    }
    std::memcpy(d, s, 4);  // the count word, in src's byte order
    return TLV_RC_OK;
}

}  // namespace tlv::arrays
