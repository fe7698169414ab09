// SPDX-License-Identifier: MIT
#include "layout.hpp"

namespace tlv::schema {

namespace {

// Works out the size and alignment of the structure declared for a message, in 64-bit arithmetic
// that saturates at kTooLarge instead of wrapping. size() walks the items in declaration order,
// and place() rounds the running offset up and adds each member, while the alignment methods also
// follow the messages that a message holds. Results are cached by the address of the Message or
// Field, so the model must not be moved or changed while a Layouts is in use. Padding before a
// count is recorded as a side effect of size(), which count_padded() therefore runs first.
uint64_t add(uint64_t a, uint64_t b) {
    return a + b > Layouts::kTooLarge || a + b < a ? Layouts::kTooLarge : a + b;
}

uint64_t mul(uint64_t a, uint64_t b) {
    // Zero is handled first because the overflow test below divides by b.
    if (a == 0 || b == 0) return 0;
    return a > Layouts::kTooLarge / b ? Layouts::kTooLarge : a * b;
}

// The outer remainder keeps an aligned offset where it is: with align 8, 13 becomes 16 but 16
// stays 16.
uint64_t align_up(uint64_t at, uint64_t align) { return add(at, (align - at % align) % align); }

bool is_message(const Field &f) { return f.type.kind == TypeRef::Kind::message && !f.user; }

bool is_trailing(const Field &f) { return is_message(f) && f.repeat == Repeat::variable; }

// A scalar's, bytes' or string's size and alignment.
void plain(const Field &f, uint64_t *size, uint64_t *align) {
    if (f.type.kind == TypeRef::Kind::scalar) {
        *size = *align = static_cast<uint64_t>(scalar_size(f.type.scalar));
    } else {
        *size = f.type.size;
        *align = 1;
    }
}

// Appends a member of `size` bytes aligned to `align`.
void place(uint64_t *at, uint64_t *max_align, uint64_t size, uint64_t align) {
    *at = add(align_up(*at, align), size);
    // The structure's alignment is the maximum over its members; the caller rounds the final size
    // up to it.
    if (align > *max_align) *max_align = align;
}

}  // namespace

// The largest alignment among the scalars and count members of the
// message itself, not counting those of the messages it holds; with
// `elements`, the elements of a variable array of scalars too (they follow
// the structure).
uint64_t Layouts::own_alignment(const Message &m, bool elements) {
    uint64_t align = 1;
    auto consider = [&](const Field &f) {
        uint64_t s, a = 1;
        if (!is_message(f) && (elements || f.repeat != Repeat::variable)) plain(f, &s, &a);
        // An array of either kind has a 4-byte count member, so it needs at least 4 even when its
        // elements need 1.
        if (f.repeat != Repeat::one) a = a > 4 ? a : 4;
        if (a > align) align = a;
    };
    for (const Item &item : m.items) {
        if (!item.is_group()) consider(item.field());
        else
            for (const Field &f : item.group().members) consider(f);
    }
    return align;
}

// Folds the alignment of every message reachable from `m` into `*align`. `seen` ends the walk when
// messages refer to each other in a circle. Only the starting message's result is cached by
// alignment(), as the inner calls share one running maximum.
void Layouts::reach(const Message &m, std::set<const Message *> &seen, uint64_t *align) {
    if (!seen.insert(&m).second) return;
    const uint64_t own = own_alignment(m, true);
    if (own > *align) *align = own;
    for (const Item &item : m.items)
        if (!item.is_group() && is_message(item.field()) && item.field().type.message != nullptr)
            reach(*item.field().type.message, seen, align);
}

uint64_t Layouts::alignment(const Message &m) {
    auto it = alignments_.find(&m);
    if (it != alignments_.end()) return it->second;
    std::set<const Message *> seen;
    uint64_t align = 1;
    reach(m, seen, &align);
    alignments_[&m] = align;
    return align;
}

// The alignment of the members, the trailing elements left out.
uint64_t Layouts::members_alignment(const Message &m) {
    uint64_t align = own_alignment(m, false);
    for (const Item &item : m.items) {
        if (item.is_group() || !is_message(item.field()) || is_trailing(item.field()) ||
            item.field().type.message == nullptr)
            continue;
        // A held message counts with its full alignment, including that of its own trailing
        // elements.
        const uint64_t a = alignment(*item.field().type.message);
        if (a > align) align = a;
    }
    return align;
}

uint64_t Layouts::trailing_alignment(const Message &m) {
    for (const Item &item : m.items) {
        if (item.is_group() || item.field().repeat != Repeat::variable) continue;
        uint64_t need = 1, size;
        if (!is_message(item.field())) plain(item.field(), &size, &need);
        else if (item.field().type.message != nullptr) need = alignment(*item.field().type.message);
        // For a lone u64 array of variable length the members need 4 (the count) and the elements
        // 8, so this gives 8; with a u64 field beside it both are 8 and it gives 0.
        return need > members_alignment(m) ? need : 0;
    }
    return 0;
}

uint64_t Layouts::size(const Message &m) {
    auto it = sizes_.find(&m);
    if (it != sizes_.end()) return it->second;
    if (!sizing_.insert(&m).second) return 0;  // held by itself: refused elsewhere
    uint64_t at = 0, max_align = 1;
    for (const Item &item : m.items) {
        if (item.is_group()) {
            uint64_t group_at = 0, group_align = 1;
            for (const Field &f : item.group().members) {
                uint64_t s, a;
                plain(f, &s, &a);
                place(&group_at, &group_align, s, a);
            }
            // A group is laid out as a nested structure, so its size is rounded up first: a u32
            // and a u8 take 5 bytes and occupy 8.
            place(&at, &max_align, align_up(group_at, group_align), group_align);
            continue;
        }
        const Field &f = item.field();
        uint64_t s = 0, a = 1;
        if (is_message(f)) {
            if (f.type.message != nullptr && !is_trailing(f)) {
                s = size(*f.type.message);
                a = alignment(*f.type.message);
            }
        } else {
            plain(f, &s, &a);
        }
        // Tests whether a count placed at the next multiple of 4 would end where the elements may
        // start. For u64 elements at offset 0 it would end at 4, so padding goes to 0, the count
        // to 4 and the elements to 8; at offset 1 the count already fills 4 to 8.
        if (f.repeat == Repeat::fixed && (align_up(at, 4) + 4) % a != 0) {
            place(&at, &max_align, 4, 4);  // the padding member before the count
            padded_.insert(&f);
        }
        if (f.repeat != Repeat::one) place(&at, &max_align, 4, 4);
        if (f.repeat == Repeat::variable) {  // the elements follow the structure
            const uint64_t extra = trailing_alignment(m);
            // The aligning member is as large as its alignment: after a count at 0, an extra of 8
            // lands at 8 and the structure takes 16 bytes.
            if (extra > 0) place(&at, &max_align, extra, extra);
            continue;
        }
        place(&at, &max_align, f.repeat == Repeat::fixed ? mul(f.capacity, s) : s, a);
    }
    const uint64_t whole = align_up(at, max_align);
    sizing_.erase(&m);
    sizes_[&m] = whole;
    return whole;
}

bool Layouts::count_padded(const Message &m, const Field &f) {
    (void)size(m);
    // The set is filled only while a size is computed, hence the call above, which costs a lookup
    // once the size is cached.
    return padded_.count(&f) != 0;
}

}  // namespace tlv::schema
