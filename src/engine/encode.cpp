// SPDX-License-Identifier: MIT
// Structure-to-TLV encoding: every entry of a table yields its TLVs, in
// table order, appended at one cursor to a 16-bit TLV array that starts
// behind the caller's prefix.
#include "../arrays/array_core.hpp"
#include "engine.hpp"

namespace tlv::engine {

namespace {

constexpr const char *kEncodeName = "tlvu_template_table_convert_struct_to_tlv";
constexpr const char *kArrayName = "tlvu_table_convert_struct_to_tlv_array";
constexpr const char *kAllocateName = "tlvu_table_allocate_tlv";

[[nodiscard]] int32_t tlvu_table_allocate_tlv(tlvu_template_table *table, int32_t prefix_len,
                                              void **buf, int32_t *buf_len, void *structure,
                                              Nesting nesting) {
    const int64_t size = tlvu_template_table_size(table, structure, nesting, true, kArrayName);
    if (buf == nullptr || buf_len == nullptr) return TLV_RC_BAD_PARAM;
    if (nesting.refused()) return TLV_RC_ERROR;
    const int64_t length = int64_t{prefix_len} + size;
    if (size < 0 || length > INT32_MAX) return TLV_RC_BAD_PARAM;
    void *block = tlvu_malloc(static_cast<uint32_t>(length));
    tlvu_debug_print("%s: allocated length [%d]\n", kAllocateName, static_cast<int>(length));
    if (block == nullptr) {
        tlvu_error_print("%s: out of memory\n", kAllocateName);
        return TLV_RC_NO_MEMORY;
    }
    std::memset(block, 0, static_cast<size_t>(length));
    *buf_len = static_cast<int32_t>(length);
    *buf = block;
    return TLV_RC_OK;
}

// A group's value: its members' fields back to back, within the group's
// length as tlvu_table_get_group_len reports it, so a stale or short length
// can never make the copy pass the block.
[[nodiscard]] int32_t tlvu_table_convert_struct_to_tlv_group(tlvu_template_table *table,
                                                             int32_t index, void *structure,
                                                             void **packed, int32_t *length) {
    if (table == nullptr || structure == nullptr || packed == nullptr || length == nullptr ||
        kind_of(entries(table)[index]) != Kind::group_head) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    tlvu_template_entry *e = entries(table);
    const tlvu_template_entry &head = e[index];
    *length = tlvu_table_get_group_len(table, index);
    uint8_t *block = static_cast<uint8_t *>(tlvu_malloc(static_cast<uint32_t>(*length)));
    if (block == nullptr) {
        tlvu_assert(0);
        return TLV_RC_NO_MEMORY;
    }
    *packed = block;

    int64_t at = 0;
    for (int32_t i = index; !is_terminator(e[i]) && at < *length; ++i) {
        if (e[i].type != head.type || !has(e[i], TLVU_EF_GROUP)) break;
        const int64_t size = e[i].elem_sz;
        if (size <= 0) continue;
        const int64_t n = size < *length - at ? size : *length - at;
        const Address field = field_address(structure, e[i].offset);
        if (!field.ok) return TLV_RC_BAD_PARAM;
        std::memcpy(block + at, field.at, static_cast<size_t>(n));
        if (has(head, TLVU_EF_ENDIAN) && n == size) swap_scalar(block + at, size);
        at += size;
    }
    return TLV_RC_OK;
}

// Appending to one TLV array, with the array's own rules: a value longer
// than a 16-bit TLV can carry, a missing value and an element past the
// capacity are refused whole, before anything is written; the count word
// is stored after every element.  The state is small and copied freely, so
// the encoder's loop keeps it in registers.
struct Appender {
    uint8_t *array;
    int32_t capacity;
    bool net;
    uint8_t *at;       // where the next element goes
    int32_t counter;   // bytes in use, count word included
    uint32_t count;    // elements written

    // The array's count word has just been set to 0.
    Appender(uint8_t *a, int32_t cap, bool n)
        : array(a), capacity(cap), net(n), at(a + 4), counter(4), count(0) {}

    // The checks and the header of an append; *value_at receives the place
    // of the value, which the caller fills before anything else is appended.
    [[nodiscard]] int32_t open(uint16_t type, int64_t length, const void *value,
                               uint8_t **value_at) {
        if (!tlv_wire_fits(counter, length, capacity)) return TLV_RC_ERROR;
        if (length != 0 && value == nullptr) return TLV_RC_ERROR;
        const int32_t need = static_cast<int32_t>(4 + length);
        *value_at = tlv_wire_write_header(at, type, static_cast<uint16_t>(length), net);
        tlv::arrays::write_count(array, ++count, net);
        at += need;
        counter += need;
        return TLV_RC_OK;
    }

    // A plain field or element: its bytes (a string's up to its NUL, which
    // the field must hold), a 2-, 4- or 8-byte scalar under TLVU_EF_ENDIAN
    // converted to network order on the way.
    [[nodiscard]] int32_t plain(const tlvu_template_entry &e, const uint8_t *field) {
        uint8_t *to;
        const int64_t length = plain_length(e, field, true);
        // A string field without a NUL would not come back: a strict decode
        // refuses N bytes, a lenient one keeps N - 1.
        if (has(e, TLVU_EF_STRING) && field != nullptr && length >= e.elem_sz) return TLV_RC_ERROR;
        const int32_t rc = open(static_cast<uint16_t>(e.type), length, field, &to);
        if (rc == TLV_RC_OK && length > 0) {
            if (has(e, TLVU_EF_ENDIAN) && is_scalar_size(length))
                copy_swapped(to, field, length);
            else
                copy_value(to, field, static_cast<size_t>(length));
        }
        return rc;
    }

    // Whether `elements` elements of `length` bytes all fit: then appending
    // them can fail on nothing but a missing value.
    bool fits(int32_t elements, int64_t length) const {
        return tlv_wire_fit(counter, elements, length, capacity) != 0;
    }

    // An element of a plain array that fits whole (fits() said so), at an
    // address that is not NULL: the header is the same for every element
    // and prepared once.
    void plain_element(const uint8_t header[4], const tlvu_template_entry &e, bool swap,
                       const uint8_t *field) {
        std::memcpy(at, header, 4);
        tlv::arrays::write_count(array, ++count, net);
        if (swap)
            copy_swapped(at + 4, field, e.elem_sz);
        else if (e.elem_sz > 0)
            copy_value(at + 4, field, static_cast<size_t>(e.elem_sz));
        at += 4 + e.elem_sz;
        counter += 4 + e.elem_sz;
    }
};

// One encoding in progress: the array behind the prefix, its appender, and
// the caller's used length, which always equals the appender's counter.
class Encoder {
public:
    Encoder(tlvu_template_table *table, void *structure, uint8_t *array, int32_t capacity,
            int32_t *used_len, uint32_t call_flags, bool zeroed, Nesting nesting)
        : table_(table),
          structure_(structure),
          used_len_(used_len),
          call_flags_(call_flags),
          zeroed_(zeroed),
          nesting_(nesting),
          app_(array, capacity, table_net_order(table)) {}

    // Every entry in table order.
    [[nodiscard]] int32_t run();

private:
    [[nodiscard]] int32_t entry(int32_t index);
    [[nodiscard]] int32_t array_entry(int32_t index);

    [[nodiscard]] int32_t append(const tlvu_template_entry &e, int64_t length, const void *value);
    [[nodiscard]] int32_t plain(const tlvu_template_entry &e, const uint8_t *field,
                                const char *who);
    [[nodiscard]] int32_t userdef(const tlvu_template_entry &e, int32_t index, void *source,
                                  const char *who);
    [[nodiscard]] int32_t nested(const tlvu_template_entry &e, int32_t index, void *source);
    bool nested_in_place(const tlvu_template_entry &e, int32_t index, void *source, int32_t *rc);
    [[nodiscard]] int32_t group(int32_t index);

    tlvu_template_table *table_;
    void *structure_;
    int32_t *used_len_;
    uint32_t call_flags_;
    bool zeroed_;  // the array lies in zero-filled memory (a library buffer)
    Nesting nesting_;  // this array's level
    Appender app_;
};

[[nodiscard]] int32_t encode(void **buf, int32_t *buf_len, tlvu_template_table *table,
                             void *structure, int32_t prefix_len, int32_t *used_len,
                             uint32_t call_flags, bool zeroed, Nesting nesting);

// Appends one TLV of the entry's type.  A value already in its place (a
// nested value built there) is not copied onto itself.
int32_t Encoder::append(const tlvu_template_entry &e, int64_t length, const void *value) {
    uint8_t *at;
    const int32_t rc = app_.open(static_cast<uint16_t>(e.type), length, value, &at);
    if (rc == TLV_RC_OK && length != 0 && value != at)
        copy_value(at, value, static_cast<size_t>(length));
    *used_len_ = app_.counter;
    return rc;
}

int32_t Encoder::plain(const tlvu_template_entry &e, const uint8_t *field, const char *who) {
    const int32_t rc = app_.plain(e, field);
    *used_len_ = app_.counter;
    if (who != nullptr)
        tlvu_debug_print("%s: added type[%d] len[%d]\n", who, static_cast<int>(e.type),
                         static_cast<int>(e.elem_sz));
    return rc;
}

int32_t Encoder::userdef(const tlvu_template_entry &e, int32_t index, void *source,
                         const char *who) {
    void *value = nullptr;
    int32_t length = 0;
    uint8_t free_value = 0;
    const int32_t status = e.to_tlv_fn(source, endian_of(e), &value, &length, &free_value);
    if (status != TLV_RC_OK) return status;
    const int32_t rc = append(e, length, value);
    tlvu_debug_print("%s: userdef entry[%d] bytes[%d]\n", who, static_cast<int>(index),
                     static_cast<int>(length));
    if (free_value != 0) tlvu_free(value, static_cast<uint32_t>(length));
    return rc;
}

int32_t Encoder::nested(const tlvu_template_entry &e, int32_t index, void *source) {
    int32_t rc;
    if (nested_in_place(e, index, source, &rc)) return rc;
    void *buffer = nullptr;
    int32_t length = 0, used = 0;
    const int32_t status = encode(&buffer, &length, e.sub_table, source, 0, &used,
                                  call_flags_ & ~uint32_t{TLVU_CF_CALLER_MEM}, false,
                                  nesting_.below());
    tlvu_debug_print("%s: entry[%d] sub_bytes[%x] sub_len[%x]\n", kEncodeName,
                     static_cast<int>(index), static_cast<unsigned>(used),
                     static_cast<unsigned>(length));
    if (status != TLV_RC_OK) return status;
    if (length != used) tlvu_assert(0);
    rc = append(e, length, buffer);
    tlvu_free(buffer, static_cast<uint32_t>(length));
    return rc;
}

// Encodes a nested value straight into its TLV's place in this array.  The
// bytes are those of encoding it into a buffer of its own (the nested
// size, zero-filled) and copying that in, but neither the buffer nor the
// copy is needed.  Taken when the TLV fits; false sends the caller down the
// copying path, which then fails or succeeds as it would.  In a caller's
// buffer the value's bytes are zeroed first (a library buffer already is);
// if the nested value then fails, those bytes past the array's end stay
// written, within the capacity.
bool Encoder::nested_in_place(const tlvu_template_entry &e, int32_t index, void *source,
                              int32_t *rc) {
    const int64_t size =
        tlvu_template_table_size(e.sub_table, source, nesting_.below(), true, kArrayName);
    if (nesting_.refused()) {
        *rc = TLV_RC_ERROR;
        return true;
    }
    if (size < 4 || !tlv_wire_fits(app_.counter, size, app_.capacity)) return false;

    uint8_t *value = app_.at + 4;
    if (!zeroed_) std::memset(value, 0, static_cast<size_t>(size));
    void *buffer = value;
    int32_t length = static_cast<int32_t>(size), used = 0;
    const int32_t status = encode(&buffer, &length, e.sub_table, source, 0, &used,
                                  call_flags_ | TLVU_CF_CALLER_MEM, true, nesting_.below());
    tlvu_debug_print("%s: entry[%d] sub_bytes[%x] sub_len[%x]\n", kEncodeName,
                     static_cast<int>(index), static_cast<unsigned>(used),
                     static_cast<unsigned>(length));
    if (status != TLV_RC_OK) {
        *rc = status;
        return true;
    }
    if (length != used) tlvu_assert(0);
    *rc = append(e, length, value);
    return true;
}

int32_t Encoder::group(int32_t index) {
    void *packed = nullptr;
    int32_t length = 0;
    const int32_t status =
        tlvu_table_convert_struct_to_tlv_group(table_, index, structure_, &packed, &length);
    if (status != TLV_RC_OK) {
        if (packed != nullptr) tlvu_free(packed, static_cast<uint32_t>(length));
        return status;
    }
    const int32_t rc = append(entries(table_)[index], length, packed);
    tlvu_free(packed, static_cast<uint32_t>(length));
    return rc;
}

int32_t Encoder::array_entry(int32_t index) {
    const tlvu_template_entry &e = entries(table_)[index];
    if (kind_of(e) != Kind::array) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    const int32_t count = encoded_element_count(e, structure_);
    if (count < 0) return nesting_.refuse_count(kArrayName, e, index, structure_);
    const ElementKind kind = element_kind_of(e);
    const bool trailing = trailing_elements(e);
    for (int32_t k = 0; k < count; ++k) {
        const Address source = field_address(structure_, e.offset, k, e.elem_sz);
        if (!source.ok) return TLV_RC_BAD_PARAM;
        if (trailing && k + 1 < count && grows(e.sub_table, source.at, nesting_.below()))
            return nesting_.refuse_tree(kArrayName, e, index, k);
        int32_t rc = TLV_RC_OK;
        if (kind == ElementKind::userdef) {
            if (e.to_tlv_fn != nullptr) rc = userdef(e, index, source.at, kArrayName);
        } else if (kind == ElementKind::nested) {
            rc = nested(e, index, source.at);
        } else {
            rc = plain(e, source.at, kArrayName);
        }
        if (rc != TLV_RC_OK) return rc;
    }
    return TLV_RC_OK;
}

int32_t Encoder::entry(int32_t index) {
    const tlvu_template_entry &e = entries(table_)[index];
    switch (kind_of(e)) {
    case Kind::array: {
        const int32_t rc = array_entry(index);
        if (rc == TLV_RC_OK)
            tlvu_debug_print("%s: tlv_table[%p] entry[%d] num_bytes[%x]\n", kEncodeName,
                             static_cast<void *>(table_), static_cast<int>(index),
                             static_cast<unsigned>(*used_len_));
        return rc;
    }
    case Kind::userdef:
        return e.to_tlv_fn != nullptr ? userdef(e, index, structure_, kEncodeName) : TLV_RC_OK;
    case Kind::nested: {
        const Address field = field_address(structure_, e.offset);
        return field.ok ? nested(e, index, field.at) : TLV_RC_BAD_PARAM;
    }
    case Kind::group_member:
        return TLV_RC_OK;
    case Kind::group_head:
        return group(index);
    case Kind::plain: {
        const Address field = field_address(structure_, e.offset);
        return field.ok ? plain(e, field.at, nullptr) : TLV_RC_BAD_PARAM;
    }
    }
    return TLV_RC_OK;
}

// Plain entries and arrays of plain elements are appended here, with the
// appender in locals; every other kind goes through entry() with the
// appender handed over.  The caller's used length is stored before any
// callback or hook runs and at the end, so whatever looks at it sees it as
// an append by append update would leave it.
int32_t Encoder::run() {
    const tlvu_template_entry *e = entries(table_);
    Appender a = app_;
    int32_t rc = TLV_RC_OK;
    for (int32_t i = 0; rc == TLV_RC_OK && !is_terminator(e[i]); ++i) {
        const tlvu_template_entry &ent = e[i];
        const Kind kind = kind_of(ent);
        if (kind == Kind::plain) {
            const Address field = field_address(structure_, ent.offset);
            rc = field.ok ? a.plain(ent, field.at) : TLV_RC_BAD_PARAM;
        } else if (kind == Kind::array && element_kind_of(ent) == ElementKind::plain &&
                   !has(ent, TLVU_EF_STRING)) {
            *used_len_ = a.counter;
            const int32_t count = encoded_element_count(ent, structure_);
            if (count < 0) {
                rc = nesting_.refuse_count(kArrayName, ent, i, structure_);
                break;
            }
            // When every element fits and lies in reach, the checks and the
            // header are done once; the bytes, counts, used lengths and
            // traces are those of the element by element loop below.
            const Address first = field_address(structure_, ent.offset);
            const Address last = field_address(structure_, ent.offset, count - 1, ent.elem_sz);
            if (count > 0 && a.fits(count, ent.elem_sz) && first.ok && last.ok &&
                first.at != nullptr && last.at >= first.at) {
                uint8_t header[4];
                tlv_wire_write_header(header, static_cast<uint16_t>(ent.type),
                                      static_cast<uint16_t>(ent.elem_sz), a.net);
                const bool swap = has(ent, TLVU_EF_ENDIAN) && is_scalar_size(ent.elem_sz);
                const uint8_t *source = first.at;
                for (int32_t k = 0; k < count; ++k, source += ent.elem_sz) {
                    a.plain_element(header, ent, swap, source);
                    *used_len_ = a.counter;
                    tlvu_debug_print("%s: added type[%d] len[%d]\n", kArrayName,
                                     static_cast<int>(ent.type), static_cast<int>(ent.elem_sz));
                }
            } else {
                for (int32_t k = 0; rc == TLV_RC_OK && k < count; ++k) {
                    const Address source = field_address(structure_, ent.offset, k, ent.elem_sz);
                    if (!source.ok) {
                        rc = TLV_RC_BAD_PARAM;
                        break;
                    }
                    rc = a.plain(ent, source.at);
                    *used_len_ = a.counter;
                    tlvu_debug_print("%s: added type[%d] len[%d]\n", kArrayName,
                                     static_cast<int>(ent.type), static_cast<int>(ent.elem_sz));
                }
            }
            if (rc == TLV_RC_OK)
                tlvu_debug_print("%s: tlv_table[%p] entry[%d] num_bytes[%x]\n", kEncodeName,
                                 static_cast<void *>(table_), static_cast<int>(i),
                                 static_cast<unsigned>(a.counter));
        } else if (kind != Kind::group_member) {
            app_ = a;
            *used_len_ = a.counter;
            rc = entry(i);
            a = app_;
        }
    }
    *used_len_ = a.counter;
    return rc;
}

bool owns_buffer_rule(const void *buffer, int32_t length, uint32_t call_flags) {
    if ((call_flags & TLVU_CF_CALLER_MEM) != 0) return length > 0 && buffer != nullptr;
    return length == 0 && buffer == nullptr;
}

}  // namespace

namespace {

// Encodes into the caller's buffer or into one it allocates.  A caller's
// buffer without room for the prefix and the count word, and a negative
// prefix, are refused before anything is written.  `zeroed` says that a
// caller's buffer is already zero-filled (a nested value built in place in
// a zeroed region), so nested values inside it need no zeroing of their own.
[[nodiscard]] int32_t encode(void **buf, int32_t *buf_len, tlvu_template_table *table,
                             void *structure, int32_t prefix_len, int32_t *used_len,
                             uint32_t call_flags, bool zeroed, Nesting nesting) {
    if (buf == nullptr || buf_len == nullptr || table == nullptr || structure == nullptr ||
        used_len == nullptr || prefix_len < 0)
        return TLV_RC_BAD_PARAM;
    if (nesting.too_deep()) return nesting.refuse(kEncodeName);
    tlvu_assert(owns_buffer_rule(*buf, *buf_len, call_flags) ? 1 : 0);

    const bool allocate = *buf_len == 0 || *buf == nullptr;
    if (allocate) {
        const int32_t rc =
            tlvu_table_allocate_tlv(table, prefix_len, buf, buf_len, structure, nesting);
        if (rc != TLV_RC_OK) {
            if (!nesting.refused())
                tlvu_error_print("%s: ERR 0x%x\n", kEncodeName, static_cast<unsigned>(rc));
            return rc;
        }
    } else if (int64_t{*buf_len} < int64_t{prefix_len} + 4) {
        return TLV_RC_BAD_PARAM;
    }

    uint8_t *array = static_cast<uint8_t *>(*buf) + prefix_len;
    tlvu_debug_print("%s: tlv_array[%p] struct[%p] size[%x]\n", kEncodeName,
                     static_cast<void *>(array), structure, static_cast<unsigned>(*buf_len));
    *used_len = 4;
    std::memset(array, 0, 4);

    Encoder encoder(table, structure, array, *buf_len - prefix_len, used_len, call_flags,
                    allocate || zeroed, nesting);
    const int32_t rc = encoder.run();
    if (rc != TLV_RC_OK && allocate && *buf != nullptr) {
        tlvu_free(*buf, static_cast<uint32_t>(*buf_len));
        *buf_len = 0;
        *buf = nullptr;
    }
    return rc;
}

}  // namespace

int32_t tlvu_template_table_convert_struct_to_tlv(void **buf, int32_t *buf_len,
                                                  tlvu_template_table *table, void *structure,
                                                  int32_t prefix_len, int32_t *used_len,
                                                  uint32_t call_flags) {
    bool refused;
    return encode(buf, buf_len, table, structure, prefix_len, used_len, call_flags, false,
                  Nesting::top(&refused));
}

}  // namespace tlv::engine

extern "C" int32_t tlvu_table_convert_struct_to_tlv(void **buf, int32_t *buf_len,
                                                    tlvu_template_table *table, void *structure,
                                                    int32_t prefix_len, int32_t *used_len,
                                                    uint32_t call_flags) {
    return tlv::engine::tlvu_template_table_convert_struct_to_tlv(buf, buf_len, table, structure,
                                                                  prefix_len, used_len,
                                                                  call_flags);
}
