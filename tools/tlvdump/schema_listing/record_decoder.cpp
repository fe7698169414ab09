// SPDX-License-Identifier: MIT
#include "schema_listing/record_decoder.hpp"

#include <tlv/template.h>
#include <tlv/tlv.h>

#include <cmath>
#include <cstring>

#include "array/validate.hpp"
#include "checker.hpp"
#include "schema_listing/record_schema.hpp"
#include "schema_listing/scalar_bytes.hpp"
#include "schema_listing/utf8.hpp"

namespace tlvdump {

using tlv::schema::Field;
using tlv::schema::Group;
using tlv::schema::Item;
using tlv::schema::Message;
using tlv::schema::Repeat;
using tlv::schema::Scalar;
using tlv::schema::TypeRef;

namespace {

// An empty range counts as zero, so an element without padding passes.
bool all_zero(const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

[[nodiscard]] bool decode_scalar(Scalar s, bool network, const uint8_t *v, uint32_t length, TypedValue *out,
                                 std::string *note) {
    const int size = tlv::schema::scalar_size(s);
    // The length must match exactly before anything is read, so read_scalar finds all `size` bytes
    // at v.
    if (length != static_cast<uint32_t>(size)) {
        *note = "length " + std::to_string(length) + " does not fit " + tlv::schema::scalar_name(s) + " (" +
                std::to_string(size) + " byte" + (size == 1 ? ")" : "s)");
        return false;
    }
    const uint64_t bits = read_scalar(v, size, network);
    if (is_float(s)) {
        if (s == Scalar::f32) {
            float x;
            // An f32's pattern sits in the low 32 bits. Widening it to double loses nothing, and
            // `single` records that the value came from 4 bytes.
            const uint32_t b = static_cast<uint32_t>(bits);
            std::memcpy(&x, &b, 4);
            out->real = x;
            out->single = true;
        } else {
            std::memcpy(&out->real, &bits, 8);
        }
        // NaN and the infinities have the right length but are refused, so their element stays
        // raw.
        if (!std::isfinite(out->real)) {
            *note = "not a finite number";
            return false;
        }
        out->kind = TypedValue::Kind::real;
    } else if (is_signed(s)) {
        out->kind = TypedValue::Kind::signed_int;
        // For an i8 holding 0xFF, bits is 255: the sign bit is 128, and the result is -(256 - 255)
        // = -1.
        out->i = sign_extend(bits, size);
    } else {
        out->kind = TypedValue::Kind::unsigned_int;
        out->u = bits;
    }
    return true;
}

[[nodiscard]] bool decode_block(const TypeRef &t, const uint8_t *v, uint32_t length, TypedValue *out,
                                std::string *note) {
    const bool text = t.kind == TypeRef::Kind::string;
    // A string's field keeps a NUL after its bytes: a value of the field's
    // size is listed raw, so that --from-json writes it back unchanged.
    if (length > t.size || (text && length == t.size)) {
        *note = "length " + std::to_string(length) + " does not fit " + (text ? "string[" : "bytes[") +
                std::to_string(t.size) + "]" + (text ? " with its NUL" : "");
        return false;
    }
    // Shorter values are accepted as they are: bytes[8] takes 0 to 8 bytes, string[8] takes 0 to
    // 7.
    out->bytes.assign(reinterpret_cast<const char *>(v), length);
    if (text && !is_utf8(out->bytes)) {
        *note = "not UTF-8 text";
        return false;
    }
    out->kind = text ? TypedValue::Kind::text : TypedValue::Kind::bytes;
    return true;
}

[[nodiscard]] bool decode_nested(const Message &m, const uint8_t *v, uint32_t length, int depth, TypedValue *out,
                                 std::string *note) {
    // `depth` is the level of the enclosing message, 0 at the top. Testing before decode_message
    // is called bounds the recursion through map, decode_field and back here.
    if (depth + 1 > TLVU_MAX_NESTING) {
        *note = "message " + m.name + " nested deeper than " + std::to_string(TLVU_MAX_NESTING) + " levels";
        return false;
    }
    const Format f = message_format(m);
    uint32_t end = 0;
    // The tests run in this order so that library_check gets at least 4 bytes. A valid array that
    // ends before `length` is refused too, since the bytes after it would appear nowhere in the
    // decoded message.
    if (length < 4 || library_check(v, length, f, &end) != TLV_RC_OK || end != length) {
        *note = "not an array of message " + m.name + " (layout 16, " + order_name(f) + " order)";
        return false;
    }
    *out = decode_message(v, f, m, depth + 1);
    // True even when some inner elements could not be mapped: they stay in the nested message's
    // own `raw`, and the outer field still counts as mapped.
    return true;
}

// One element of field `f` (an array field: one of its elements).
[[nodiscard]] bool decode_field(const Message &m, const Field &f, const uint8_t *v, uint32_t length, int depth,
                                TypedValue *out, std::string *note) {
    // A user field is kept as bytes of whatever length, before its declared type is looked at.
    if (f.user) {
        out->kind = TypedValue::Kind::bytes;
        out->bytes.assign(reinterpret_cast<const char *>(v), length);
        return true;
    }
    switch (f.type.kind) {
    case TypeRef::Kind::scalar:
        return decode_scalar(f.type.scalar, tlv::schema::travels_in_network_order(m, f), v, length, out, note);
    case TypeRef::Kind::bytes:
    case TypeRef::Kind::string: return decode_block(f.type, v, length, out, note);
    case TypeRef::Kind::message: return decode_nested(*f.type.message, v, length, depth, out, note);
    }
    return false;
}

// A group's members, back to back.  A member of 2, 4 or 8 bytes travels in
// the group's byte order, as the engine copies it; bytes[N] members are
// shown as they travel.
[[nodiscard]] bool decode_group(const Message &m, const Group &g, const uint8_t *v, uint32_t length,
                                TypedValue *out, std::string *note) {
    const uint64_t total = tlv::schema::group_bytes(g);
    // The exact length is what lets the loop below advance `v` from member to member without a
    // bounds check of its own.
    if (length != total) {
        *note = "length " + std::to_string(length) + " does not fit group " + g.name + " (" +
                std::to_string(total) + " bytes)";
        return false;
    }
    const bool network = tlv::schema::group_in_network_order(m, g);
    out->kind = TypedValue::Kind::group;
    out->members.reserve(g.members.size());
    for (const Field &f : g.members) {
        const uint32_t size = static_cast<uint32_t>(tlv::schema::element_bytes(f));
        TypedValue member;
        const bool ok = f.type.kind == TypeRef::Kind::scalar
                            ? decode_scalar(f.type.scalar, network, v, size, &member, note)
                            : decode_block(f.type, v, size, &member, note);
        // One bad member refuses the whole group. `out` may already hold the members before it, so
        // callers use it only after true.
        if (!ok) {
            *note = f.name + ": " + *note;
            return false;
        }
        out->members.emplace_back(f.name, std::move(member));
        v += size;
    }
    return true;
}

// How many elements in a row map to one item. A variable array gives UINT64_MAX, so in practice
// the limit in `map` never stops it.
uint64_t capacity(const Item &item) {
    if (item.is_group() || item.field().repeat == Repeat::one) return 1;
    return item.field().repeat == Repeat::fixed ? item.field().capacity : UINT64_MAX;
}

}  // namespace

bool MessageMapper::map(const Element &e, const Format &f, int depth, size_t *item, uint64_t *position,
                        TypedValue *value, std::string *note) {
    size_t i = 0;
    while (i < message_.items.size() && message_.items[i].number() != e.type) ++i;
    if (i == message_.items.size()) {
        *note = "type " + std::to_string(e.type) + " is not a field of " + message_.name;
        return false;
    }
    const Item &it = message_.items[i];
    // last_ starts at 0, which is also the index of the first item; mapped_ != 0 is what tells
    // "item 0 was mapped" from "nothing yet".
    const bool again = mapped_ != 0 && i == last_;
    // Going forward may skip items, going back may not: after item 2, item 4 maps, and then an
    // item 3 stays raw.
    if (mapped_ != 0 && i < last_) {
        *note = it.name() + " out of the order of " + message_.name;
        return false;
    }
    // mapped_ counts the elements before this one. With a capacity of 3, the fourth finds mapped_
    // at 3 and is refused; a single field is refused at its second.
    if (again && mapped_ >= capacity(it)) {
        *note = capacity(it) == 1 ? it.name() + " given again"
                                  : it.name() + " beyond its " + std::to_string(capacity(it)) + " elements";
        return false;
    }
    // A mapped value carries no padding bytes, so any that are not zero would be lost when the
    // array is written back from its fields. The legacy header's filler below is tested for the
    // same reason.
    if (!all_zero(e.value + e.length, e.padding)) {
        *note = "padding not zero";
        return false;
    }
    if (f.legacy) {
        uint8_t filler[kFillerBytes];
        read_filler(e.header, filler);
        if (!all_zero(filler, kFillerBytes)) {
            *note = "header filler not zero";
            return false;
        }
    }
    const bool ok = it.is_group() ? decode_group(message_, it.group(), e.value, e.length, value, note)
                                  : decode_field(message_, it.field(), e.value, e.length, depth, value, note);
    if (!ok) return false;
    *item = i;
    *position = again ? mapped_ : 0;
    // The state changes only once the value has decoded. A refused element leaves it alone, so the
    // next one is judged against the last element that did map.
    mapped_ = again ? mapped_ + 1 : 1;
    last_ = i;
    return true;
}

// Reads the array without checking it, so the caller must have validated it first, as
// decode_nested does with library_check.
TypedValue decode_message(const uint8_t *array, const Format &f, const Message &m, int depth) {
    TypedValue out;
    out.kind = TypedValue::Kind::message;
    out.message = m.name;
    out.members.reserve(m.items.size());
    for (const Item &item : m.items) {
        TypedValue slot;
        // One slot per item in declaration order, made before the walk, so that the index from
        // `map` is also the index into out.members. Arrays start as empty lists; other slots keep
        // the default value when no element fills them.
        if (!item.is_group() && item.field().repeat != Repeat::one) slot.kind = TypedValue::Kind::list;
        out.members.emplace_back(item.name(), std::move(slot));
    }
    MessageMapper mapper(m);
    walk(array, f, [&](const Element &e) {
        size_t item = 0;
        uint64_t position = 0;
        TypedValue value;
        std::string note;
        if (!mapper.map(e, f, depth, &item, &position, &value, &note)) {
            // An unmapped element is kept with its note, and returning true lets the walk go on to
            // the elements after it.
            out.raw.push_back(RawElement{e, f, note});
            return true;
        }
        TypedValue &slot = out.members[item].second;
        // `position` is not needed here: an array's elements map one after another, so appending
        // puts each at its position.
        if (slot.kind == TypedValue::Kind::list) slot.items.push_back(std::move(value));
        else slot = std::move(value);
        return true;
    });
    return out;
}

}  // namespace tlvdump
