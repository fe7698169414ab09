// SPDX-License-Identifier: MIT
// Width conversion written once over a direction's traits (directions.hpp):
// the required size and the conversion share one walk of the input and one
// rule for each element's new value.
#pragma once

#include <tlv/conversion.h>

#include "../arrays/array_core.hpp"
#include "../engine/engine.hpp"
#include "../engine/type_index.hpp"

namespace tlv::conversion {

// The conversion's lookup: the first entry whose type word equals the
// TLV's type, group flags not looked at.
using TypeLookup = engine::TypeIndex<engine::WholeTypeRule>;
using engine::IndexSpace;

// What happens to one input TLV.
enum class ValueRule { copy, userdef, nested };

inline ValueRule value_rule(const TypeLookup &lookup, uint32_t type,
                            const tlvu_template_entry **entry) {
    int32_t index;
    if (lookup.find(type, &index) != TLV_RC_OK) return ValueRule::copy;
    *entry = &engine::entries(lookup.table())[index];
    if (engine::has(**entry, TLVU_EF_USERDEF)) return ValueRule::userdef;
    if ((*entry)->sub_table != nullptr) return ValueRule::nested;
    return ValueRule::copy;
}

template <class Dir>
class Converter {
    using In = arrays::Layout<typename Dir::In>;
    using Out = arrays::Layout<typename Dir::Out>;

public:
    struct Element {
        uint32_t type;
        uint32_t length;
        const uint8_t *value;
    };

    // Walks an input array: the top level as stored (trusted), a nested one
    // only within its TLV's value.
    class Walk {
    public:
        Walk(const void *array, bool net, bool bounded, uint64_t bound)
            : array_(static_cast<const uint8_t *>(array)), net_(net), bounded_(bounded),
              bound_(bound) {}

        // The count, or false when the count word lies beyond the bound.
        bool count(int32_t *n) const {
            if (bounded_ && bound_ < 4) return false;
            *n = arrays::as_signed(arrays::read_count(array_, net_));
            return true;
        }
        // The next element, or false when it runs past the bound.
        bool next(Element *out) {
            if (bounded_ && at_ + Dir::In::header > bound_) return false;
            const uint8_t *element = array_ + at_;
            const uint32_t length = In::length_at(element, net_);
            if (bounded_ && at_ + Dir::In::header + length > bound_) return false;
            *out = Element{In::type_at(element, net_), length, element + Dir::In::header};
            at_ += In::element_size(length);
            return true;
        }

    private:
        const uint8_t *array_;
        bool net_;
        bool bounded_;
        uint64_t bound_;
        uint64_t at_ = 4;
    };

    // Bytes of the converted array; false when a nested array runs past its
    // TLV (the caller then counts that TLV as copied unchanged) or nests too
    // deep (nesting.refused(): the whole size fails).
    static bool required_size(const void *in, tlvu_template_table *table, bool bounded,
                              uint64_t bound, engine::Nesting nesting, uint64_t *size,
                              IndexSpace &space) {
        if (nesting.too_deep()) {
            nesting.refuse(Dir::size_name);
            return false;
        }
        Walk walk(in, engine::table_net_order(table), bounded, bound);
        int32_t n;
        if (!walk.count(&n)) return false;
        const TypeLookup lookup(table, space);
        // Without user-defined or nested entries every value keeps its
        // length, and no lookup is needed.
        const bool special = lookup.any_special();
        uint64_t total = 4;
        for (int32_t i = 0; i < n; ++i) {
            Element el{};
            if (!walk.next(&el)) return false;
            uint64_t length = el.length;
            if (special && !new_length(lookup, el, nesting, &length, space)) return false;
            total += Dir::Out::header + length;
        }
        *size = total;
        return true;
    }

    [[nodiscard]] static int32_t convert(const void *in, tlvu_template_table *table, void **out,
                                         uint32_t *out_size, uint32_t call_flags,
                                         uint32_t *used_len, bool bounded, uint64_t bound,
                                         engine::Nesting nesting, IndexSpace &space);

private:
    // False only when a nested array nests too deep.
    static bool new_length(const TypeLookup &lookup, const Element &el, engine::Nesting nesting,
                           uint64_t *length, IndexSpace &space) {
        const tlvu_template_entry *entry = nullptr;
        *length = el.length;
        switch (value_rule(lookup, el.type, &entry)) {
        case ValueRule::userdef:
            if (Dir::length_callback() != nullptr && Dir::value_callback() != nullptr)
                *length = Dir::length_callback()(el.type, el.length, el.value);
            break;
        case ValueRule::nested: {
            uint64_t nested;
            if (required_size(el.value, entry->sub_table, true, el.length, nesting.below(),
                              &nested, space))
                *length = nested;
            else if (nesting.refused())
                return false;
            break;
        }
        case ValueRule::copy:
            break;
        }
        return true;
    }

    [[nodiscard]] static int32_t new_value(const TypeLookup &lookup, uint32_t call_flags,
                                           const Element &el, engine::Nesting nesting,
                                           uint8_t **temp, uint64_t *length, IndexSpace &space);
    [[nodiscard]] static int32_t copy_all(Walk &walk, int32_t n, uint8_t *output, uint32_t r,
                                          bool net, uint32_t *used_len);
};

// The conversion of an array whose table maps no type to a user-defined or
// nested entry: every element is rewritten with its value copied, straight
// into the output.  The bytes, the count and the used length are those of
// appending element by element into the zero-filled output: the count is
// written once at the end, and the bytes behind the last element written
// are zeroed only when an element stops the conversion.
template <class Dir>
int32_t Converter<Dir>::copy_all(Walk &walk, int32_t n, uint8_t *output, uint32_t r, bool net,
                                 uint32_t *used_len) {
    using OutField = typename Dir::Out::Field;
    uint8_t *to = output + 4;
    const uint8_t *const end = output + r;
    int32_t rc = TLV_RC_OK;
    int32_t i = 0;
    for (; i < n; ++i) {
        Element el{};
        if (!walk.next(&el) || el.length > Dir::Out::max_length ||
            static_cast<uint64_t>(end - to) < Dir::Out::header + uint64_t{el.length}) {
            rc = TLV_RC_ERROR;
            break;
        }
        OutField::write(to, el.type, net);
        OutField::write(to + OutField::slot, el.length, net);
        arrays::copy_value(to + Dir::Out::header, el.value, el.length);
        to += Dir::Out::header + el.length;
    }
    arrays::write_count(output, static_cast<uint32_t>(i), net);
    if (rc != TLV_RC_OK) std::memset(to, 0, static_cast<size_t>(end - to));
    if (used_len != nullptr) *used_len += static_cast<uint32_t>(to - output - 4);
    return rc;
}

// The new value of one element: the input's bytes, a callback's result or
// a converted nested array.  A temporary that holds it is returned in
// *temp for the caller to release with *length bytes.
template <class Dir>
int32_t Converter<Dir>::new_value(const TypeLookup &lookup, uint32_t call_flags,
                                  const Element &el, engine::Nesting nesting, uint8_t **temp,
                                  uint64_t *length, IndexSpace &space) {
    const tlvu_template_entry *entry = nullptr;
    const ValueRule rule = value_rule(lookup, el.type, &entry);
    if (rule == ValueRule::copy) {
        *length = el.length;
        return TLV_RC_OK;
    }
    if (rule == ValueRule::userdef) {
        if (Dir::length_callback() == nullptr || Dir::value_callback() == nullptr)
            return TLV_RC_BAD_PARAM;
        *length = Dir::length_callback()(el.type, el.length, el.value);
        if (*length > Dir::Out::max_length) return TLV_RC_ERROR;
        if (*length != 0) {
            *temp = static_cast<uint8_t *>(tlvu_malloc(static_cast<uint32_t>(*length)));
            if (*temp == nullptr) return TLV_RC_NO_MEMORY;
            std::memset(*temp, 0, static_cast<size_t>(*length));
        }
        return Dir::value_callback()(el.type, el.length, el.value, *temp);
    }
    uint64_t nested;
    if (!required_size(el.value, entry->sub_table, true, el.length, nesting.below(), &nested,
                       space))
        return TLV_RC_ERROR;
    if (nested > Dir::Out::max_length) return TLV_RC_ERROR;
    *length = nested;
    *temp = static_cast<uint8_t *>(tlvu_malloc(static_cast<uint32_t>(nested)));
    if (*temp == nullptr) return TLV_RC_NO_MEMORY;
    void *buffer = *temp;
    uint32_t size = static_cast<uint32_t>(nested);
    uint32_t nested_used = 0;
    return convert(el.value, entry->sub_table, &buffer, &size, call_flags | TLVU_CF_CALLER_MEM,
                   &nested_used, true, el.length, nesting.below(), space);
}

template <class Dir>
int32_t Converter<Dir>::convert(const void *in, tlvu_template_table *table, void **out,
                                uint32_t *out_size, uint32_t call_flags, uint32_t *used_len,
                                bool bounded, uint64_t bound, engine::Nesting nesting,
                                IndexSpace &space) {
    if (in == nullptr || table == nullptr || out == nullptr || out_size == nullptr)
        return TLV_RC_BAD_PARAM;
    uint64_t required;
    if (!required_size(in, table, bounded, bound, nesting, &required, space)) return TLV_RC_ERROR;
    if (required > UINT32_MAX) return TLV_RC_BAD_PARAM;
    const uint32_t r = static_cast<uint32_t>(required);
    if (*out != nullptr && *out_size < r) return TLV_RC_NO_MEMORY;
    const bool caller_mem = (call_flags & TLVU_CF_CALLER_MEM) != 0;
    const bool consistent = caller_mem ? (*out != nullptr && *out_size != 0)
                                       : (*out == nullptr && *out_size == 0);
    tlvu_assert(consistent ? 1 : 0);
    if (*out == nullptr) {
        *out = tlvu_malloc(r);
        *out_size = r;
        if (*out == nullptr) return TLV_RC_NO_MEMORY;
    }
    uint8_t *output = static_cast<uint8_t *>(*out);
    const bool net = engine::table_net_order(table);
    Walk walk(in, net, bounded, bound);
    int32_t n = 0;
    walk.count(&n);
    const TypeLookup lookup(table, space);
    if (!lookup.any_special()) {
        if (used_len != nullptr) *used_len += 4;
        return copy_all(walk, n, output, r, net, used_len);
    }
    std::memset(output, 0, r);
    if (used_len != nullptr) *used_len += 4;
    void *cursor = nullptr;
    uint32_t counter = 0;
    for (int32_t i = 0; i < n; ++i) {
        Element el{};
        if (!walk.next(&el)) return TLV_RC_ERROR;
        uint8_t *temp = nullptr;
        uint64_t length = 0;
        int32_t rc = new_value(lookup, call_flags, el, nesting, &temp, &length, space);
        if (rc == TLV_RC_OK) {
            const void *value = temp != nullptr ? temp : el.value;
            rc = length > Dir::Out::max_length
                     ? TLV_RC_ERROR
                     : Out::append(output, &cursor, &counter, r, el.type,
                                   static_cast<uint32_t>(length), value, net);
        }
        if (rc == TLV_RC_OK && used_len != nullptr)
            *used_len += static_cast<uint32_t>(Dir::Out::header + length);
        if (temp != nullptr) tlvu_free(temp, static_cast<uint32_t>(length));
        if (rc != TLV_RC_OK) return rc;
    }
    return TLV_RC_OK;
}

}  // namespace tlv::conversion
