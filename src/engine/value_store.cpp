// SPDX-License-Identifier: MIT
// Storing one TLV's value into the field of its entry, shared by decoding,
// single-field access and the iterator: the single-field copy, the group
// unpacking, strings, and the refusals of strict decoding.
#include <cstring>

#include "engine.hpp"

namespace tlv::engine {

namespace {

// The single-field copy takes no caller's name, so its diagnostics and those of store_string on
// its behalf print this one.
constexpr const char *kFieldName = "tlvu_table_convert_tlv_to_indv_field";

// A null `who` silences the message only; the fault is filled in either way, with both of its
// numbers zero because these refusals have no lengths to compare.
[[nodiscard]] int32_t refuse(const tlvu_template_entry &e, int32_t index, const char *who,
                             const char *what, Fault *fault, int32_t reason) {
    if (who != nullptr)
        tlvu_error_print("%s: entry[%d] type[%u]: %s\n", who, static_cast<int>(index),
                         static_cast<unsigned>(e.type), what);
    *fault = Fault{reason, 0, 0};
    return TLV_RC_ERROR;
}

[[nodiscard]] int32_t refuse_length(const tlvu_template_entry &e, int32_t index, int32_t length,
                                    int64_t expected, const char *who, Fault *fault) {
    if (who != nullptr)
        tlvu_error_print("%s: entry[%d] type[%u]: length %d differs from %d\n", who,
                         static_cast<int>(index), static_cast<unsigned>(e.type),
                         static_cast<int>(length), static_cast<int>(expected));
    *fault = Fault{TLVU_DR_WRONG_LENGTH, length, expected};
    return TLV_RC_ERROR;
}

bool is_string(const tlvu_template_entry &e) { return has(e, TLVU_EF_STRING); }

// The strict rules for the bytes of one value.
[[nodiscard]] int32_t check_value(const tlvu_template_table *table, int32_t index,
                                  const Element &el, bool cache, const char *who, Fault *fault) {
    const tlvu_template_entry &e = entries(table)[index];
    const Kind kind = kind_of(e);
    // Each TLV of a plain array carries one element, so its length is held to the element size
    // just as a single field's is.
    const bool plain_element =
        kind == Kind::array && element_kind_of(e) == ElementKind::plain;
    if (kind == Kind::plain || plain_element) {
        if (!is_string(e)) {
            return el.length == e.elem_sz ? TLV_RC_OK
                                          : refuse_length(e, index, el.length, e.elem_sz, who,
                                                          fault);
        }
        // A length equal to the field size is refused too, which leaves room for the terminator:
        // with elem_sz 8, 7 bytes pass and 8 do not.
        if (el.length >= e.elem_sz) {
            *fault = Fault{TLVU_DR_STRING_TOO_LONG, el.length, e.elem_sz};
            if (who != nullptr)
                tlvu_error_print("%s: entry[%d] type[%u]: string of %d bytes does not fit %d\n",
                             who, static_cast<int>(index), static_cast<unsigned>(e.type),
                             static_cast<int>(el.length), static_cast<int>(e.elem_sz));
            return TLV_RC_ERROR;
        }
        // The length test comes first so that an empty value's pointer is never handed to memchr.
        if (el.length > 0 && std::memchr(el.value, 0, el.length) != nullptr)
            return refuse(e, index, who, "string holds a NUL byte", fault, TLVU_DR_STRING_NUL);
        return TLV_RC_OK;
    }
    if (kind == Kind::group_head) {
        const int32_t expected = group_length(table, index, cache);
        if (el.length != expected)
            return refuse_length(e, index, el.length, expected, who, fault);
    }
    // Kinds not handled above pass here with their length unexamined.
    return TLV_RC_OK;
}

}  // namespace

// `received` counts the TLVs already taken for this entry, not including this one. The value is
// checked before the repetition, so a second TLV of the wrong length is reported as a wrong
// length.
int32_t strict_check(const tlvu_template_table *table, int32_t index, const Element &el,
                     int32_t received, bool cache, const char *who, Fault *fault) {
    const tlvu_template_entry &e = entries(table)[index];
    const int32_t rc = check_value(table, index, el, cache, who, fault);
    if (rc != TLV_RC_OK) return rc;
    if (kind_of(e) != Kind::array && received > 0)
        return refuse(e, index, who, "received more than once", fault, TLVU_DR_RECEIVED_TWICE);
    return TLV_RC_OK;
}

// The callback's own status is returned, not TLV_RC_ERROR; the fault records only that a callback
// failed.
int32_t refuse_callback(const tlvu_template_entry &e, int32_t index, int32_t status,
                        const char *who, Fault *fault) {
    *fault = Fault{TLVU_DR_CALLBACK, 0, 0};
    if (who != nullptr)
        tlvu_error_print("%s: entry[%d] type[%u]: from_tlv_fn failed with 0x%x\n", who,
                     static_cast<int>(index), static_cast<unsigned>(e.type),
                     static_cast<unsigned>(status));
    return status;
}

// A string that does not fit is cut and reported, not refused. `who` goes straight to the message,
// so unlike in the refusals it must be a real name.
void store_string(const tlvu_template_entry &e, int32_t index, uint8_t *target,
                  const Element &el, const char *who) {
    const size_t n = tlv_wire_store_string(target, e.elem_sz, el.value, el.length);
    if (n < el.length)
        tlvu_error_print("%s: entry[%d] type[%u]: string of %d bytes cut to %d\n", who,
                         static_cast<int>(index), static_cast<unsigned>(e.type),
                         static_cast<int>(el.length), static_cast<int>(n));
}

int32_t tlvu_table_convert_tlv_to_indv_field(const uint8_t *value, uint8_t *target,
                                             const tlvu_template_table *table, int32_t index,
                                             int32_t length) {
    if (value == nullptr || target == nullptr || table == nullptr) {
        // The library's own tlvu_assert does nothing and returns, so the error return below is
        // what stops the call.
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const tlvu_template_entry &e = entries(table)[index];
    if (is_string(e) && e.elem_sz > 0) {
        // The element's type is left 0 because store_string takes the type it prints from the
        // entry.
        store_string(e, index, target, Element{0, static_cast<uint16_t>(length), value},
                     kFieldName);
        return TLV_RC_OK;
    }
    // A mismatch is only reported here; the copy goes ahead and the call still succeeds, whereas
    // strict_check refuses such a value.
    if (e.elem_sz != length)
        tlvu_error_print("%s: elem sz [0x%x] differs from tlv_sz[0x%x]\n", kFieldName,
                         static_cast<unsigned>(e.elem_sz), static_cast<unsigned>(length));
    // Under TLVU_EF_ENDIAN the TLV's length, not the field's, picks the
    // conversion.
    tlv_wire_store_value(target, e.elem_sz, value, length, has(e, TLVU_EF_ENDIAN));
    return TLV_RC_OK;
}

// Spreads a group's value over its members' fields, within the smaller of
// the group's length and the value's.
int32_t tlvu_table_convert_tlv_to_group(const uint8_t *value, uint8_t *target,
                                        const tlvu_template_table *table, int32_t index,
                                        int32_t length, bool cache) {
    // `index` must name the group's head, since the loop starts there and measures offsets from
    // it.
    if (value == nullptr || target == nullptr || table == nullptr ||
        kind_of(entries(table)[index]) == Kind::group_member) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const tlvu_template_entry *e = entries(table);
    const tlvu_template_entry &head = e[index];
    // With a group length of 10 over members of 4, 2 and 4 bytes, a value of 5 leaves 5, then 1,
    // then -1: the second member is given one byte and the third is left untouched. The count is
    // signed so that it can pass below zero.
    int64_t remaining = group_length(table, index, cache);
    if (length < remaining) remaining = length;

    // The head's flag decides for the whole group; the members' own flags are not consulted.
    const bool convert = has(head, TLVU_EF_ENDIAN) && !host_is_big_endian();
    const uint8_t *from = value;
    // A group is a run of consecutive entries sharing the head's type. The terminator is tested
    // first so that its type is never compared.
    for (int32_t i = index; !is_terminator(e[i]) && e[i].type == head.type && remaining > 0;
         ++i) {
        const int64_t size = e[i].elem_sz;
        if (size > 0) {
            // `target` is the head's field, not the start of the structure: a head at offset 8 and
            // a member at 12 give target + 4.
            const Address field = field_address(target, int64_t{e[i].offset} - head.offset);
            // Members stored before this failure keep their new values.
            if (!field.ok) return TLV_RC_BAD_PARAM;
            tlv_wire_store_member(field.at, size, from, remaining, convert);
        }
        from += size;
        remaining -= size;
    }
    return TLV_RC_OK;
}

}  // namespace tlv::engine
