// SPDX-License-Identifier: MIT
#include "encoded_size.hpp"

#include "wire.hpp"

namespace tlv::schema {

namespace {

constexpr uint64_t kHeader = 4;                          // a TLV's type and length
constexpr uint64_t kCountWord = 4;                       // an array's element count
constexpr uint64_t kLimit = uint64_t{0x7fffffff} + 1;    // past every encoding that succeeds

uint64_t capped(uint64_t n) { return n < kLimit ? n : kLimit; }

// The bounds of one value's TLV (header included).
EncodedSize value_size(const Field &f) {
    EncodedSize s;
    s.bounded = true;
    if (f.user) {  // whatever its length_fn reports, up to the longest value
        s.least = kHeader;
        s.most = kHeader + kMaxValueLength;
        return s;
    }
    switch (f.type.kind) {
    case TypeRef::Kind::scalar:
        s.least = s.most = kHeader + static_cast<uint64_t>(scalar_size(f.type.scalar));
        break;
    case TypeRef::Kind::bytes: s.least = s.most = kHeader + f.type.size; break;
    case TypeRef::Kind::string:  // up to its first NUL, which the field must hold
        s.least = kHeader;
        s.most = kHeader + f.type.size - 1;
        break;
    case TypeRef::Kind::message: {
        const EncodedSize inner = encoded_size(*f.type.message);
        s.bounded = inner.bounded;
        s.least = kHeader + inner.least;
        s.most = kHeader + (inner.most < kMaxValueLength ? inner.most : kMaxValueLength);
        break;
    }
    }
    return s;
}

}  // namespace

EncodedSize encoded_size(const Message &m) {
    EncodedSize total;
    total.least = total.most = kCountWord;
    total.bounded = true;
    for (const Item &item : m.items) {
        if (item.is_group()) {
            const uint64_t members = group_bytes(item.group());
            total.least = capped(total.least + kHeader + members);
            total.most = capped(total.most + kHeader + members);
            continue;
        }
        const Field &f = item.field();
        if (f.repeat == Repeat::variable) {
            total.bounded = false;  // its count member says how many; no bound
            continue;
        }
        if (!f.user && f.type.kind == TypeRef::Kind::message && f.type.message == nullptr) continue;
        const EncodedSize one = value_size(f);
        // A fixed array sends the elements its count member says: none to
        // all of its capacity.
        const bool fixed = f.repeat == Repeat::fixed;
        const uint64_t n = fixed ? f.capacity : 1;
        total.bounded = total.bounded && one.bounded;
        total.least = capped(total.least + (fixed ? 0 : one.least));
        total.most = capped(total.most + capped(one.most * n));
    }
    // A nested value that can never fit a TLV, or an encoding beyond 32
    // bits, has no size to promise.
    if (total.least >= kLimit || total.most >= kLimit) total.bounded = false;
    if (total.least > total.most) total.bounded = false;
    return total;
}

}  // namespace tlv::schema
