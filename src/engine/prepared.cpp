// SPDX-License-Identifier: MIT
// Building and releasing prepared tables (prepared.hpp).
#include "prepared.hpp"

namespace tlv::engine {

namespace {

// A growing set of the tables reached, in the order first met: an array
// and an open-addressing hash of their addresses, both from tlvu_malloc.
class TableSet {
public:
    TableSet() = default;
    // A copy would free both arrays a second time in its destructor.
    TableSet(const TableSet &) = delete;
    TableSet &operator=(const TableSet &) = delete;
    // tlvu_free is given each block's size, so capacity_ and n_slots_ must keep matching what grow
    // allocated.
    ~TableSet() {
        if (tables_ != nullptr) tlvu_free(tables_, bytes_of(capacity_));
        if (slots_ != nullptr) tlvu_free(slots_, bytes_of(n_slots_));
    }

    uint32_t size() const { return size_; }
    const tlvu_template_table *at(uint32_t i) const { return tables_[i]; }

    // Adds `table` unless it is there; false when memory runs out.
    [[nodiscard]] bool add(const tlvu_template_table *table) {
        // The hash can be probed only once it has slots: with none, the probe would read a null
        // array.
        if (n_slots_ != 0 && contains(table)) return true;
        // Growing before the hash passes half full leaves an empty slot to end each probe, and
        // keeps tables_, half as long, from overflowing. With 16 slots the eighth table still
        // fits; the ninth makes 18 > 16, so 32 slots are made.
        if (2 * (size_ + 1) > n_slots_ && !grow()) return false;
        tables_[size_++] = table;
        insert(table);
        return true;
    }

private:
    template <class T>
    static uint32_t bytes_of(uint32_t n) {
        return n * static_cast<uint32_t>(sizeof(T));
    }
    static uint32_t bytes_of(uint32_t n) { return bytes_of<const tlvu_template_table *>(n); }

    // Linear probing from the home slot, wrapped by a mask that needs a power of two. Nothing is
    // ever removed, so an empty slot proves the table absent.
    bool contains(const tlvu_template_table *table) const {
        for (uint32_t s = Prepared::home(table, n_slots_);; s = (s + 1) & (n_slots_ - 1)) {
            if (slots_[s] == nullptr) return false;
            if (slots_[s] == table) return true;
        }
    }
    void insert(const tlvu_template_table *table) {
        uint32_t s = Prepared::home(table, n_slots_);
        while (slots_[s] != nullptr) s = (s + 1) & (n_slots_ - 1);
        slots_[s] = table;
    }
    // Both new arrays are obtained before the old ones are touched, so a failure leaves the set
    // intact for the destructor.
    bool grow() {
        const uint32_t slots = n_slots_ == 0 ? 16 : 2 * n_slots_;
        if (slots > (UINT32_MAX / sizeof(void *)) / 2) return false;
        auto **fresh = static_cast<const tlvu_template_table **>(tlvu_malloc(bytes_of(slots)));
        auto **list = static_cast<const tlvu_template_table **>(tlvu_malloc(bytes_of(slots / 2)));
        if (fresh == nullptr || list == nullptr) {
            if (fresh != nullptr) tlvu_free(fresh, bytes_of(slots));
            if (list != nullptr) tlvu_free(list, bytes_of(slots / 2));
            return false;
        }
        for (uint32_t i = 0; i < size_; ++i) list[i] = tables_[i];
        if (tables_ != nullptr) tlvu_free(tables_, bytes_of(capacity_));
        if (slots_ != nullptr) tlvu_free(slots_, bytes_of(n_slots_));
        tables_ = list;
        capacity_ = slots / 2;
        slots_ = fresh;
        n_slots_ = slots;
        for (uint32_t s = 0; s < n_slots_; ++s) slots_[s] = nullptr;
        // A table's home depends on the slot count, so each one is hashed again.
        for (uint32_t i = 0; i < size_; ++i) insert(tables_[i]);
        return true;
    }

    const tlvu_template_table **tables_ = nullptr;
    const tlvu_template_table **slots_ = nullptr;
    uint32_t size_ = 0, capacity_ = 0, n_slots_ = 0;
};

// Every table reachable from `table` through sub_table words, each once
// (a recursive structure reaches itself again).
bool collect(const tlvu_template_table *table, TableSet &set) {
    if (!set.add(table)) return false;
    // The size is read afresh on each pass: tables added here are visited later in the same loop,
    // which ends once no new one turns up, even when tables refer to each other in a circle.
    for (uint32_t i = 0; i < set.size(); ++i) {
        const tlvu_template_entry *e = entries(set.at(i));
        for (int32_t k = 0; !is_terminator(e[k]); ++k)
            if (e[k].sub_table != nullptr && !set.add(e[k].sub_table)) return false;
    }
    return true;
}

int32_t entry_count(const tlvu_template_table *table) {
    int32_t n = 0;
    while (!is_terminator(entries(table)[n])) ++n;
    return n;
}

// The next multiple of to at or above n: 13 with 8 gives 20 / 8 * 8 = 16.
size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

// build keeps the hash at most half full, so a probe for a table it did not reach meets a 0 and
// ends.
const EntryIndex *Prepared::index_of(const tlvu_template_table *table) const {
    for (uint32_t s = home(table, n_slots_);; s = (s + 1) & (n_slots_ - 1)) {
        const uint32_t v = slots_[s];
        if (v == 0) return nullptr;
        if (levels_[v - 1].table == table) return &levels_[v - 1].index;
    }
}

// One pass adds up the size and a second divides the block. Both size the indexes from the entry
// counts, so the tables must not change in between. *out is written only on success.
int32_t Prepared::build(const tlvu_template_table *table, Prepared **out) {
    TableSet set;
    if (!collect(table, set)) return TLV_RC_NO_MEMORY;
    const uint32_t n = set.size();
    if (n > UINT32_MAX / 4 / sizeof(PreparedLevel)) return TLV_RC_NO_MEMORY;
    // At least two slots per level, as a power of two: 3 levels need 6 and get 8.
    uint32_t n_slots = 2;
    while (n_slots < 2 * n) n_slots *= 2;
    // The block: header, levels, address hash, then each level's slots.
    const size_t levels_at = round_up(sizeof(Prepared), alignof(PreparedLevel));
    const size_t slots_at = round_up(levels_at + size_t{n} * sizeof(PreparedLevel), 8);
    size_t total = slots_at + size_t{n_slots} * sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) {
        total += EntryIndex::bytes_lasting(entry_count(set.at(i)));
        // The total is kept in size_t and checked at each step, because the allocation size is
        // passed as 32 bits.
        if (total > UINT32_MAX) return TLV_RC_NO_MEMORY;
    }
    auto *block = static_cast<uint8_t *>(tlvu_malloc(static_cast<uint32_t>(total)));
    if (block == nullptr) return TLV_RC_NO_MEMORY;
    tlvu_prepared_table *p = new (block) tlvu_prepared_table;
    p->bytes_ = static_cast<uint32_t>(total);
    p->n_levels_ = n;
    p->n_slots_ = n_slots;
    p->levels_ = reinterpret_cast<PreparedLevel *>(block + levels_at);
    p->slots_ = reinterpret_cast<uint32_t *>(block + slots_at);
    for (uint32_t s = 0; s < n_slots; ++s) p->slots_[s] = 0;
    // n_slots is even, so the hash takes a multiple of 8 bytes and the first index's room starts
    // at a multiple of 8 within the block.
    uint8_t *room = block + slots_at + size_t{n_slots} * sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) {
        const tlvu_template_table *t = set.at(i);
        const size_t bytes = EntryIndex::bytes_lasting(entry_count(t));
        PreparedLevel *level = p->levels_ + i;
        level->table = t;
        new (&level->index) EntryIndex(t, room, bytes);
        room += bytes;
        uint32_t s = home(t, n_slots);
        while (p->slots_[s] != 0) s = (s + 1) & (n_slots - 1);
        // Stored one higher so that 0 can mean empty. The starting table went into the set first,
        // so it is level 0, as root() expects, and is stored as 1.
        p->slots_[s] = i + 1;
    }
    *out = p;
    return TLV_RC_OK;
}

void Prepared::release(Prepared *prepared) {
    for (uint32_t i = 0; i < prepared->n_levels_; ++i) prepared->levels_[i].index.~EntryIndex();
    // The size lies inside the block, so it is read before the object is destroyed.
    const uint32_t bytes = prepared->bytes_;
    static_cast<tlvu_prepared_table *>(prepared)->~tlvu_prepared_table();
    tlvu_free(prepared, bytes);
}

}  // namespace tlv::engine

extern "C" {

int32_t tlvu_table_prepare(const tlvu_template_table *table, tlvu_prepared_table **out) {
    using namespace tlv::engine;
    if (table == nullptr || out == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    *out = nullptr;
    Prepared *p = nullptr;
    const int32_t rc = Prepared::build(table, &p);
    if (rc == TLV_RC_OK) *out = static_cast<tlvu_prepared_table *>(p);
    return rc;
}

void tlvu_prepared_table_free(tlvu_prepared_table *prepared) {
    if (prepared != nullptr) tlv::engine::Prepared::release(prepared);
}

int32_t tlvu_prepared_find_entry(const tlvu_prepared_table *prepared, uint32_t type,
                                 int32_t *index) {
    if (prepared == nullptr || index == nullptr) {
        tlvu_assert(0);
        return TLV_RC_BAD_PARAM;
    }
    // Turned away at full width, so that 65541 cannot be cut to 16 bits and taken for type 5.
    if (type > UINT16_MAX) return TLV_RC_NOT_FOUND;
    // The root is a level of its own preparation, so index_of does not return NULL here.
    return prepared->index_of(prepared->root())->find(type, index);
}

}  // extern "C"
