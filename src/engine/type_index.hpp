// SPDX-License-Identifier: MIT
// The per-call index of a table's types, for the walks that look up every
// TLV of an array: the decoder and its size pass (16-bit types, of a group
// only its head) and the width conversion (whole 32-bit type words).  The
// match rule is a parameter; the answer is always the one a scan of the
// table in order gives: the first entry of the type that the rule accepts.
//
// The index is an open-addressing hash table (linear probing) whose slots
// hold entry numbers, packed in as few bits as the table's length needs
// (whole bytes when they fit); a slot's entry is confirmed by comparing
// that entry's own type word.  Tables of small type numbers get a slot per
// type number instead.  It is built in linear time, one pass over the
// table to size it and one to fill it, so a TLV's lookup costs the same
// whatever the table's length.  Nothing is allocated and nothing is kept
// between calls: the slots live in an IndexSpace on the stack of the
// outermost call, which the nested calls it makes share (each level takes
// what its table needs, at most what is left, and gives it back when it
// returns).
//
// Stack bound: one IndexSpace of kIndexSpaceBytes (8 KiB) per outermost
// call, every nested level included (TLVU_MAX_NESTING of them at most),
// plus a few words of bookkeeping per level.  A table of up to about 4400
// entries is indexed whole at the outermost level (13-bit slots at a load
// of 7/8 at most); a level that finds too little space left (a larger
// table, or large tables nested in large tables) indexes the entries that
// fit and scans the rest of its table for the types it does not find
// there, and a level that finds none scans its whole table.
//
// A prepared table (prepared.hpp) keeps lasting indexes instead: built
// once in memory of its own, sized for the whole table at the low load,
// and only read by the calls that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine.hpp"

namespace tlv::engine {


// Packed slots are numbered from the least significant bit of the first
// byte on, so the four bytes around a slot are read and written as a
// little-endian word whatever the host's byte order (on a big-endian host
// a host-order word would number the bits from the other end and let
// neighbouring slots overlap).
inline uint32_t load_le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void store_le32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}


// The engine's rule: types up to 65535 only, and of a group only its head.
// Special: the entries through which a TLV makes a structure grow.
struct GroupRule {
    static bool findable(const tlvu_template_entry &e) {
        return e.type <= UINT16_MAX && !tlv_entry_is_group_member(&e);
    }
    static bool special(const tlvu_template_entry &e) {
        return has(e, TLVU_EF_VAR_ARRAY) || e.sub_table != nullptr;
    }
    // Counted: the entries whose elements a decode counts (the arrays).
    static bool counted(const tlvu_template_entry &e) { return kind_of(e) == Kind::array; }
    // A decode counter that is not at rest: an entry that is not counted
    // whose cur_idx is not 0 (a classic decode sets it to 0).
    static bool stray(const tlvu_template_entry &e) { return load_word(e.cur_idx) != 0; }
    // Trailing: nested elements of a variable array, of which only the last
    // may grow (the size pass refuses a tree).
    static bool trailing(const tlvu_template_entry &e) { return trailing_elements(e); }
};

// The width conversion's rule: every entry, its whole type word.
// Special: the entries whose values are not copied unchanged.
struct WholeTypeRule {
    static bool findable(const tlvu_template_entry &) { return true; }
    static bool special(const tlvu_template_entry &e) {
        return tlv_entry_is_userdef(&e) || e.sub_table != nullptr;
    }
    static bool counted(const tlvu_template_entry &) { return false; }
    static bool stray(const tlvu_template_entry &) { return false; }
    static bool trailing(const tlvu_template_entry &) { return false; }
};

template <class Rule>
class TypeIndex {
public:
    TypeIndex(const tlvu_template_table *table, IndexSpace &space)
        : table_(table), space_(&space) {
        survey();
    }
    // A lasting index of a table of `count` entries (a prepared table),
    // its slots in the `room` bytes at `slots` (at least bytes_lasting()):
    // the whole table indexed at the low load.
    TypeIndex(const tlvu_template_table *table, uint8_t *slots, size_t room)
        : table_(table), space_(nullptr), lasting_(slots), lasting_room_(room) {
        survey();
    }
    // The bytes a lasting index of a table of `count` entries takes: room
    // for the hashed slots at the low load in whole bytes (4 bytes an entry
    // at most), and 64 more, so that tables of small types not much sparser
    // than their entries get their direct slots (sparser ones are hashed).
    static size_t bytes_lasting(int32_t count) {
        const uint32_t limit = count < 65535 ? static_cast<uint32_t>(count) : 65535;
        return bytes_for(limit * kLowLoad, 16) + 64;
    }
    ~TypeIndex() {
        if (space_ != nullptr) space_->give_back(bytes_);
    }
    // A lasting index is made in a prepared table's block; the class's own
    // placement form (see Prepared).
    static void *operator new(size_t, void *at) noexcept { return at; }
    TypeIndex(const TypeIndex &) = delete;
    TypeIndex &operator=(const TypeIndex &) = delete;

private:
    void survey() {
        const tlvu_template_table *table = table_;
        if (table == nullptr) return;
        entries_ = entries(table);
        // One pass over the table for its length, its largest findable
        // type, whether any findable entry is special to the rule, the
        // first and last entries it counts and whether another entry has a
        // stray counter; in locals, stored once.
        int32_t count = 0, first = -1, last = -1, counted = 0;
        uint32_t top = 0;
        bool stray = false, trailing = false;
        for (; !is_terminator(entries_[count]); ++count) {
            const tlvu_template_entry &e = entries_[count];
            if (Rule::counted(e)) {
                if (first < 0) first = count;
                last = count;
                ++counted;
                trailing |= Rule::trailing(e);
            } else {
                stray |= Rule::stray(e);
            }
            if (!Rule::findable(e)) continue;
            if (e.type > top) top = e.type;
            if (Rule::special(e)) note_special(e.type);
        }
        count_ = count;
        first_counted_ = first;
        last_counted_ = last;
        counted_ = counted;
        top_ = top;
        stray_ = stray;
        trailing_ = trailing;
        if (count_ > kScanned) build();
        keep_first_special();
    }

public:
    const tlvu_template_table *table() const { return table_; }

    // The entries before the terminator.
    int32_t size() const { return count_; }

    // The first and the last entry that the rule counts (-1 when none).
    int32_t first_counted() const { return first_counted_; }
    int32_t last_counted() const { return last_counted_; }
    // The entries that the rule counts.
    int32_t counted() const { return counted_; }
    // Whether some entry that the rule does not count had a stray counter.
    bool any_stray() const { return stray_; }
    // Whether some entry is trailing by the rule.
    bool any_trailing() const { return trailing_; }

    // Whether some entry that a lookup can return is special to the rule
    // (see the rules above); when none is, callers may skip lookups whose
    // only purpose is to find such entries.
    bool any_special() const { return special_; }

    // False when no entry that a lookup returns for `type` can be special:
    // a few compares while the table has only a few special types.
    bool maybe_special(uint32_t type) const {
        if (special_types_ > kSpecialTypes) return true;
        for (uint32_t i = 0; i < special_types_; ++i)
            if (special_type_[i] == type) return true;
        return false;
    }

    // TLV_RC_OK with the entry number, or TLV_RC_NOT_FOUND.
    [[nodiscard]] int32_t find(uint32_t type, int32_t *index) const {
        if (direct_) {
            const uint32_t v = type < slots_ ? slot(type) : 0;
            if (v == 0) return TLV_RC_NOT_FOUND;
            *index = static_cast<int32_t>(v - 1);
            return TLV_RC_OK;
        }
        if (indexed_ != 0) {
            for (uint32_t s = home(type);; s = s + 1 == slots_ ? 0 : s + 1) {
                const uint32_t v = slot(s);
                if (v == 0) break;
                if (entries_[v - 1].type == type) {
                    *index = static_cast<int32_t>(v - 1);
                    return TLV_RC_OK;
                }
            }
        }
        return scan(indexed_, type, index);
    }

private:
    // Tables this short are scanned: as fast as any index.
    static constexpr int32_t kScanned = 6;
    // The slots are kept at most this full: 1/2, or 7/8 when space is short.
    static constexpr uint32_t kLowLoad = 2;
    static constexpr uint32_t kDirectTypes = 1024;

    // The home slot of a type: a multiplicative hash mapped onto the slots.
    uint32_t home(uint32_t type) const {
        const uint32_t h = type * 0x9E3779B1u;
        return static_cast<uint32_t>((uint64_t{h} * slots_) >> 32);
    }

    // Slot s holds an entry number + 1 in `bits_` bits (0: empty).  Three
    // bytes of padding behind the last slot let every slot be read as one
    // 32-bit word.
    uint32_t slot(uint32_t s) const {
        if (bits_ == 8) return slot_bytes_[s];
        if (bits_ == 16) {
            uint16_t v;
            std::memcpy(&v, slot_bytes_ + 2 * s, 2);
            return v;
        }
        const uint32_t bit = s * bits_;
        return (load_le32(slot_bytes_ + (bit >> 3)) >> (bit & 7)) & mask_;
    }
    void set_slot(uint32_t s, uint32_t v) {
        if (bits_ == 8) {
            slot_bytes_[s] = static_cast<uint8_t>(v);
            return;
        }
        if (bits_ == 16) {
            const uint16_t v16 = static_cast<uint16_t>(v);
            std::memcpy(slot_bytes_ + 2 * s, &v16, 2);
            return;
        }
        const uint32_t bit = s * bits_;
        const uint32_t word = load_le32(slot_bytes_ + (bit >> 3));
        store_le32(slot_bytes_ + (bit >> 3), (word & ~(mask_ << (bit & 7))) | (v << (bit & 7)));
    }
    static size_t bytes_for(uint32_t slots, uint32_t bits) {
        return (size_t{slots} * bits + 7) / 8 + 3;
    }

    // The bytes left for slots: of the call's space, or of a lasting index.
    size_t room_left() const {
        return space_ != nullptr ? space_->left() : lasting_room_ - lasting_used_;
    }
    uint8_t *take_bytes(size_t n) {
        if (space_ != nullptr) return space_->take(n);
        uint8_t *at = lasting_ + lasting_used_;
        lasting_used_ += n;
        return at;
    }

    void build() {
        // Entry numbers + 1 up to 65535 fit the 16 bits a slot may have;
        // entries beyond are scanned.
        const uint32_t limit = count_ < 65535 ? static_cast<uint32_t>(count_) : 65535;
        bits_ = 1;
        while ((uint32_t{1} << bits_) <= limit) ++bits_;
        // Whole bytes are quicker to read: 8 or 16 bits when they fit.
        const uint32_t whole = bits_ <= 8 ? 8 : 16;
        if (bytes_for(limit * kLowLoad, whole) <= room_left()) bits_ = whole;
        mask_ = (uint32_t{1} << bits_) - 1;
        if (count_ == static_cast<int32_t>(limit) && build_direct()) return;
        // Slots for the whole table at the low load if they fit, else as
        // many as the space holds, filled to at most 7/8.
        uint32_t wanted = limit * kLowLoad;
        const size_t room = room_left();
        if (bytes_for(wanted, bits_) > room) {
            if (room <= 4) return;
            wanted = static_cast<uint32_t>((room - 3) * 8 / bits_);
        }
        slots_ = wanted;
        // At least one slot stays empty, so every probe ends.
        const uint32_t fill = slots_ - slots_ / 8 - 1;
        const uint32_t take = limit < fill ? limit : fill;
        if (take == 0) return;
        bytes_ = bytes_for(slots_, bits_);
        slot_bytes_ = take_bytes(bytes_);
        std::memset(slot_bytes_, 0, bytes_);
        if (bits_ == 8)
            insert_all<8>(take);
        else if (bits_ == 16)
            insert_all<16>(take);
        else
            insert_all<0>(take);
        indexed_ = static_cast<int32_t>(take);
    }

    void note_special(uint32_t type) {
        special_ = true;
        if (special_types_ < kSpecialTypes) special_type_[special_types_] = type;
        if (special_types_ <= kSpecialTypes) ++special_types_;
    }

    // Of the special types noted, only those whose first findable entry is
    // special can ever be returned as special; the others are dropped.
    void keep_first_special() {
        if (special_types_ > kSpecialTypes) return;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < special_types_; ++i) {
            int32_t index;
            if (find(special_type_[i], &index) == TLV_RC_OK && Rule::special(entries_[index]))
                special_type_[kept++] = special_type_[i];
        }
        special_types_ = kept;
    }

    // Small type numbers (below kDirectTypes, and not much sparser than
    // the entries) get a slot per type: no hashing, no probing.
    bool build_direct() {
        if (top_ >= kDirectTypes) return false;
        slots_ = top_ + 1;
        if (slots_ > 4 * static_cast<uint32_t>(count_) + 64) return false;
        bytes_ = bytes_for(slots_, bits_);
        if (bytes_ > room_left()) {
            bytes_ = 0;
            return false;
        }
        slot_bytes_ = take_bytes(bytes_);
        std::memset(slot_bytes_, 0, bytes_);
        for (int32_t i = count_ - 1; i >= 0; --i)
            if (Rule::findable(entries_[i])) set_slot(entries_[i].type, static_cast<uint32_t>(i) + 1);
        direct_ = true;
        indexed_ = count_;
        return true;
    }

    // Enters the first `take` entries, each at the first free slot of its
    // type's probe sequence.  A later entry of the same type lands further
    // along that sequence, so a lookup meets the first entry of a type
    // first: duplicates need no check here.  `Bits` is the slot width when
    // it is a whole 8 or 16, else 0 (packed); the loop keeps its state in
    // locals.
    template <uint32_t Bits>
    void insert_all(uint32_t take) {
        uint8_t *const bytes = slot_bytes_;
        const uint32_t slots = slots_, bits = bits_, mask = mask_;
        const tlvu_template_entry *e = entries_;
        for (uint32_t i = 0; i < take; ++i) {
            if (!Rule::findable(e[i])) continue;
            const uint32_t h = e[i].type * 0x9E3779B1u;
            uint32_t s = static_cast<uint32_t>((uint64_t{h} * slots) >> 32);
            for (;;) {
                if (Bits == 8) {
                    if (bytes[s] == 0) {
                        bytes[s] = static_cast<uint8_t>(i + 1);
                        break;
                    }
                } else if (Bits == 16) {
                    uint16_t v;
                    std::memcpy(&v, bytes + 2 * s, 2);
                    if (v == 0) {
                        v = static_cast<uint16_t>(i + 1);
                        std::memcpy(bytes + 2 * s, &v, 2);
                        break;
                    }
                } else {
                    const uint32_t bit = s * bits;
                    const uint32_t word = load_le32(bytes + (bit >> 3));
                    if (((word >> (bit & 7)) & mask) == 0) {
                        store_le32(bytes + (bit >> 3), word | (i + 1) << (bit & 7));
                        break;
                    }
                }
                s = s + 1 == slots ? 0 : s + 1;
            }
        }
    }

    // The entries from `from` on, in table order.
    [[nodiscard]] int32_t scan(int32_t from, uint32_t type, int32_t *index) const {
        for (int32_t i = from; i < count_; ++i) {
            if (entries_[i].type == type && Rule::findable(entries_[i])) {
                *index = i;
                return TLV_RC_OK;
            }
        }
        return TLV_RC_NOT_FOUND;
    }

    const tlvu_template_table *table_;
    IndexSpace *space_;  // NULL for a lasting index
    uint8_t *lasting_ = nullptr;
    size_t lasting_room_ = 0, lasting_used_ = 0;
    const tlvu_template_entry *entries_ = nullptr;
    int32_t count_ = 0;    // entries before the terminator
    int32_t first_counted_ = -1, last_counted_ = -1;
    int32_t counted_ = 0;
    bool stray_ = false;
    bool trailing_ = false;
    bool special_ = false;
    bool direct_ = false;  // a slot per type number
    uint32_t top_ = 0;     // the largest type a lookup can return
    // The types of special entries, while there are at most kSpecialTypes
    // of them (a count above that: too many to list).
    static constexpr uint32_t kSpecialTypes = 4;
    uint32_t special_types_ = 0;
    uint32_t special_type_[kSpecialTypes] = {};
    int32_t indexed_ = 0;  // entries 0 .. indexed_ - 1 are in the index
    uint32_t slots_ = 0;
    uint32_t bits_ = 0;
    uint32_t mask_ = 0;
    uint8_t *slot_bytes_ = nullptr;
    size_t bytes_ = 0;
};

// The engine's lookup of a 16-bit TLV type.
using EntryIndex = TypeIndex<GroupRule>;

}  // namespace tlv::engine
