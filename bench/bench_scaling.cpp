// SPDX-License-Identifier: MIT
// How the table engine's costs grow: decoding against the number of table
// entries (E) and of TLVs (N), tlvu_get_field for the array's last TLV, and
// the field iterator over N elements.  Each is paired with a hand-written
// loop doing the same work with a constant-time type lookup (the limit).
// The tables are assembled at run time (bench_common.hpp).
//
//   decode.fields  E u32 fields; N TLVs whose types spread over all E entries
//   decode.array   E-1 u32 fields and a variable u32 array as the last
//                  entry; N TLVs of the array's type
//   get_field      E u32 fields; N-1 TLVs of the first E-1 types, then the
//                  one TLV of type E, which is read
//   iterator       E-1 u32 fields and a fixed u32 array of 65536 as the last
//                  entry; 7 field TLVs, then N elements, all read
//
// And against the table's size alone (table/...): tables of 8, 257, 1024
// and 4096 entries whose types spread over the whole 16-bit range, 1024
// TLVs per call; the cost per TLV of a larger table over that of 8 entries.
//   table/decode    E u32 fields; the TLVs' types spread over all E entries
//   table/iterator  E-1 u32 fields and a fixed u32 array as the last entry;
//                   1024 elements read with the field iterator
//
// And the same under a prepared table (prepared/...: tlvu_table_prepare once,
// then tlvu_prepared_convert_tlv_to_struct_r and the prepared iterator),
// and tlvu_get_field per call against the table's size (get_field/call/...):
// E u32 fields of spread types, an array of 8 TLVs whose last is of the
// table's last entry, read by tlvu_get_field on the bare table and by
// tlvu_prepared_get_field_r on the prepared one.
//
// And against the place of the arrays in a table of 1100 entries (shape/...):
// a fixed array and a variable u32 array, 16000 elements of the variable
// one, the two arrays side by side at the end of the table or at its two
// ends.  The cost per element is the same: the ratio of far_apart to
// side_by_side stays near 1 (it was about 5000 when the decoder counted an
// array's elements by walking back over them).
#include <arpa/inet.h>

#include <memory>

#include "bench_common.hpp"

namespace bench {

namespace {

const int kEntries[] = {8, 64, 256};
const int kTlvs[] = {16, 128, 1024, 8192, 65536};
constexpr int kIteratorCapacity = 65536;

int32_t no_count(void *) { return 0; }

// Types spread over 1..e, each block of e TLVs a permutation of them.
uint16_t spread(int i, int e) { return static_cast<uint16_t>((i * 97) % e + 1); }

std::unique_ptr<RuntimeTable> fields_table(int e) {
    auto t = std::make_unique<RuntimeTable>(4 * e, e);
    for (int k = 0; k < e; ++k) t->plain(k, static_cast<uint32_t>(k + 1), 4, 4 * k, TLVU_EF_ENDIAN);
    return t;
}

std::unique_ptr<RuntimeTable> array_table(int e, bool fixed) {
    const int32_t fields = e - 1;
    auto t = std::make_unique<RuntimeTable>(4 * fields + (fixed ? 4 * kIteratorCapacity : 0), e);
    for (int k = 0; k < fields; ++k)
        t->plain(k, static_cast<uint32_t>(k + 1), 4, 4 * k, TLVU_EF_ENDIAN);
    if (fixed)
        t->fixed_array(fields, static_cast<uint32_t>(e), 4, 4 * fields, kIteratorCapacity,
                       TLVU_EF_ENDIAN);
    else
        t->var_array(fields, static_cast<uint32_t>(e), 4, 4 * fields, no_count, TLVU_EF_ENDIAN);
    return t;
}

// A network-order array of u32 values, the types chosen by `type`.
template <class TypeOf>
std::vector<uint8_t> make_array(int n, TypeOf type) {
    std::vector<uint8_t> a(4 + static_cast<size_t>(n) * 8);
    uint8_t *p = a.data() + 4;
    for (int i = 0; i < n; ++i) {
        const uint16_t t = htons(type(i)), l = htons(4);
        const uint32_t v = htonl(static_cast<uint32_t>(i + 1) * 2654435761u);
        std::memcpy(p, &t, 2);
        std::memcpy(p + 2, &l, 2);
        std::memcpy(p + 4, &v, 4);
        p += 8;
    }
    const uint32_t count = htonl(static_cast<uint32_t>(n));
    std::memcpy(a.data(), &count, 4);
    return a;
}

enum class Work { decode_fields, decode_array, get_field, iterator };

struct Setup {
    std::unique_ptr<RuntimeTable> table;
    std::vector<uint8_t> array;
    size_t struct_bytes;
    uint16_t target_type;  // read by get_field / the iterator
};

Setup prepare(Work w, int e, int n) {
    Setup s;
    switch (w) {
    case Work::decode_fields:
        s.table = fields_table(e);
        s.array = make_array(n, [e](int i) { return spread(i, e); });
        s.struct_bytes = 4 * static_cast<size_t>(e);
        s.target_type = 0;
        break;
    case Work::decode_array:
        s.table = array_table(e, false);
        s.array = make_array(n, [e](int) { return static_cast<uint16_t>(e); });
        s.struct_bytes = 4 * static_cast<size_t>(e - 1 + n);
        s.target_type = 0;
        break;
    case Work::get_field:
        s.table = fields_table(e);
        s.array = make_array(n, [e, n](int i) {
            return i == n - 1 ? static_cast<uint16_t>(e) : spread(i, e - 1);
        });
        s.struct_bytes = 4;
        s.target_type = static_cast<uint16_t>(e);
        break;
    case Work::iterator:
        s.table = array_table(e, true);
        s.array = make_array(7 + n, [e](int i) {
            return i < 7 ? static_cast<uint16_t>(i + 1) : static_cast<uint16_t>(e);
        });
        s.struct_bytes = 4;
        s.target_type = static_cast<uint16_t>(e);
        break;
    }
    return s;
}

// ---- this library ---------------------------------------------------------------

// One run of the work; a checksum of what was stored.
uint64_t run_library(Work w, Setup &s, std::vector<uint32_t> &out) {
    const int32_t alloc = static_cast<int32_t>(s.array.size());
    tlvu_template_table *table = s.table->get();
    switch (w) {
    case Work::decode_fields:
    case Work::decode_array: {
        void *p = out.data();
        if (tlvu_table_convert_tlv_to_struct(&p, s.array.data(), alloc, table,
                                             TLVU_CF_CALLER_MEM) != TLV_RC_OK)
            return 0;
        return out[0] + out.back();
    }
    case Work::get_field:
        if (tlvu_get_field(out.data(), s.array.data(), alloc, s.target_type, 0, table) != TLV_RC_OK)
            return 0;
        return out[0];
    case Work::iterator: {
        tlvu_field_itr itr;
        if (tlvu_field_itr_init(&itr, s.array.data(), alloc, table, 0, s.target_type) != TLV_RC_OK)
            return 0;
        uint64_t sum = 0;
        uint32_t value;
        while (tlvu_field_itr_get_next(&value, &itr) == TLV_RC_OK) sum += value;
        return sum;
    }
    }
    return 0;
}

// ---- the hand-written loops -------------------------------------------------------

inline uint16_t net16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return ntohs(v);
}
inline uint32_t net32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// Where each type goes: a field offset (in u32 slots), an array, or nowhere.
struct Slots {
    std::vector<int32_t> slot = std::vector<int32_t>(65536, -1);
    int32_t array_type = -1;
    int32_t array_slot = 0;
};

Slots slots_of(tlvu_template_table *table) {
    Slots s;
    const tlvu_template_entry *e = reinterpret_cast<const tlvu_template_entry *>(
        reinterpret_cast<const char *>(table) + sizeof(tlvu_template_table));
    for (int i = 0; e[i].elem_sz != -1; ++i) {
        if ((e[i].flags & (TLVU_EF_ARRAY | TLVU_EF_VAR_ARRAY)) != 0) {
            s.array_type = static_cast<int32_t>(e[i].type);
            s.array_slot = e[i].offset / 4;
        } else {
            s.slot[e[i].type] = e[i].offset / 4;
        }
    }
    return s;
}

uint64_t run_hand(Work w, const Setup &s, const Slots &slots, std::vector<uint32_t> &out) {
    const uint8_t *a = s.array.data();
    const int32_t n = static_cast<int32_t>(net32(a));
    const uint8_t *p = a + 4;
    switch (w) {
    case Work::decode_fields:
    case Work::decode_array: {
        int32_t placed = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t type = net16(p), length = net16(p + 2);
            if (type == slots.array_type)
                out[static_cast<size_t>(slots.array_slot + placed++)] = net32(p + 4);
            else if (slots.slot[type] >= 0)
                out[static_cast<size_t>(slots.slot[type])] = net32(p + 4);
            p += 4 + length;
        }
        return out[0] + out.back();
    }
    case Work::get_field:
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t type = net16(p), length = net16(p + 2);
            if (type == s.target_type) {
                out[0] = net32(p + 4);
                return out[0];
            }
            p += 4 + length;
        }
        return 0;
    case Work::iterator: {
        int32_t i = 0;
        for (; i < n && net16(p) != s.target_type; ++i) p += 4 + net16(p + 2);
        uint64_t sum = 0;
        for (; i < n && net16(p) == s.target_type; ++i) {
            sum += net32(p + 4);
            p += 4 + net16(p + 2);
        }
        return sum;
    }
    }
    return 0;
}

const char *work_name(Work w) {
    switch (w) {
    case Work::decode_fields: return "decode.fields";
    case Work::decode_array: return "decode.array";
    case Work::get_field: return "get_field";
    case Work::iterator: return "iterator";
    }
    return "";
}

void run(benchmark::State &state, Work w, int e, int n, bool library) {
    Setup s = prepare(w, e, n);
    std::vector<uint32_t> out(s.struct_bytes / 4);
    const Slots slots = slots_of(s.table->get());
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = library ? run_library(w, s, out) : run_hand(w, s, slots, out);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    if (sum == 0) state.SkipWithError("the work failed");
    set_rates(state, static_cast<int64_t>(s.array.size()), n);
}

// ---- table size --------------------------------------------------------------

const int kTableSizes[] = {8, 257, 1024, 4096};
constexpr int kTableTlvs = 1024;

// Distinct types spread over 1..65521 (a prime; the stride is coprime).
uint32_t wide_type(int k) { return 1 + static_cast<uint32_t>(k) * 25939u % 65521u; }

std::unique_ptr<RuntimeTable> spread_table(int e, bool array_last) {
    const int fields = array_last ? e - 1 : e;
    auto t = std::make_unique<RuntimeTable>(4 * fields + (array_last ? 4 * kTableTlvs : 0), e);
    for (int k = 0; k < fields; ++k) t->plain(k, wide_type(k), 4, 4 * k, TLVU_EF_ENDIAN);
    if (array_last)
        t->fixed_array(fields, wide_type(fields), 4, 4 * fields, kTableTlvs, TLVU_EF_ENDIAN);
    return t;
}

struct TableSetup {
    std::unique_ptr<RuntimeTable> table;
    std::vector<uint8_t> array;
    std::vector<uint32_t> out;
};

// The table work through the prepared calls.
uint64_t run_prepared(bool iterator, TableSetup &s, const tlvu_prepared_table *prepared) {
    const int32_t alloc = static_cast<int32_t>(s.array.size());
    if (!iterator) {
        void *p = s.out.data();
        if (tlvu_prepared_convert_tlv_to_struct_r(&p, s.array.data(), alloc, prepared,
                                                  TLVU_CF_CALLER_MEM, nullptr, -1) != TLV_RC_OK)
            return 0;
        return uint64_t{s.out[0]} + s.out.back();
    }
    tlvu_field_itr itr;
    const uint16_t last = static_cast<uint16_t>((s.array[4] << 8) | s.array[5]);
    if (tlvu_prepared_field_itr_init(&itr, s.array.data(), alloc, prepared, 0, last) != TLV_RC_OK)
        return 0;
    uint64_t sum = 0;
    uint32_t value;
    while (tlvu_prepared_field_itr_get_next(&value, &itr, prepared) == TLV_RC_OK) sum += value;
    return sum;
}

TableSetup prepare_table(bool iterator, int e) {
    TableSetup s;
    s.table = spread_table(e, iterator);
    const uint16_t last = static_cast<uint16_t>(wide_type(e - 1));
    s.array = iterator ? make_array(kTableTlvs, [last](int) { return last; })
                       : make_array(kTableTlvs, [e](int i) {
                             return static_cast<uint16_t>(wide_type((i * 97) % e));
                         });
    s.out.assign(iterator ? 1 : static_cast<size_t>(e), 0);
    return s;
}

uint64_t run_table(bool iterator, TableSetup &s, const tlvu_prepared_table *prepared = nullptr) {
    tlvu_template_table *table = s.table->get();
    const int32_t alloc = static_cast<int32_t>(s.array.size());
    if (prepared != nullptr) return run_prepared(iterator, s, prepared);
    if (!iterator) {
        void *p = s.out.data();
        if (tlvu_table_convert_tlv_to_struct(&p, s.array.data(), alloc, table,
                                             TLVU_CF_CALLER_MEM) != TLV_RC_OK)
            return 0;
        return uint64_t{s.out[0]} + s.out.back();
    }
    tlvu_field_itr itr;
    const uint16_t last = static_cast<uint16_t>((s.array[4] << 8) | s.array[5]);
    if (tlvu_field_itr_init(&itr, s.array.data(), alloc, table, 0, last) != TLV_RC_OK) return 0;
    uint64_t sum = 0;
    uint32_t value;
    while (tlvu_field_itr_get_next(&value, &itr) == TLV_RC_OK) sum += value;
    return sum;
}

void run_table_size(benchmark::State &state, bool iterator, int e, bool prepare) {
    TableSetup s = prepare_table(iterator, e);
    tlvu_prepared_table *prepared = nullptr;
    if (prepare && tlvu_table_prepare(s.table->get(), &prepared) != TLV_RC_OK) {
        state.SkipWithError("tlvu_table_prepare failed");
        return;
    }
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = run_table(iterator, s, prepared);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    tlvu_prepared_table_free(prepared);
    if (sum == 0) state.SkipWithError("the work failed");
    set_rates(state, static_cast<int64_t>(s.array.size()), kTableTlvs);
}

// ---- tlvu_get_field per call against the table's size -----------------------------

const int kCallSizes[] = {8, 4096};
constexpr int kCallTlvs = 8;

void run_get_field_call(benchmark::State &state, int e, bool prepare) {
    auto table = spread_table(e, false);
    // The first kCallTlvs - 1 entries' types, then the last entry's.
    const std::vector<uint8_t> array = make_array(kCallTlvs, [e](int i) {
        return static_cast<uint16_t>(wide_type(i == kCallTlvs - 1 ? e - 1 : i));
    });
    const uint32_t type = wide_type(e - 1);
    const auto alloc = static_cast<int32_t>(array.size());
    tlvu_prepared_table *prepared = nullptr;
    if (prepare && tlvu_table_prepare(table->get(), &prepared) != TLV_RC_OK) {
        state.SkipWithError("tlvu_table_prepare failed");
        return;
    }
    uint32_t value = 0;
    int32_t rc = TLV_RC_OK;
    for (auto _ : state) {
        rc |= prepare ? tlvu_prepared_get_field_r(&value, array.data(), alloc, type, 0, prepared)
                      : tlvu_get_field(&value, array.data(), alloc, type, 0, table->get());
        benchmark::DoNotOptimize(value);
        benchmark::ClobberMemory();
    }
    tlvu_prepared_table_free(prepared);
    if (rc != TLV_RC_OK || value == 0) state.SkipWithError("the work failed");
    set_rates(state, alloc, 1);
}

// ---- the place of the arrays ---------------------------------------------------

constexpr int kShapeEntries = 1100;
constexpr int kShapeElements = 16000;

// The fixed array at entry `fixed_at`, the variable array last.
std::unique_ptr<RuntimeTable> shape_table(bool far_apart) {
    const int e = kShapeEntries, fixed_at = far_apart ? 0 : e - 2;
    auto t = std::make_unique<RuntimeTable>(4 * e, e);
    for (int k = 0, field = 0; k < e - 1; ++k) {
        if (k == fixed_at)
            t->fixed_array(k, static_cast<uint32_t>(k + 1), 4, 4 * (e - 2), 1, TLVU_EF_ENDIAN);
        else
            t->plain(k, static_cast<uint32_t>(k + 1), 4, 4 * field++, TLVU_EF_ENDIAN);
    }
    t->var_array(e - 1, static_cast<uint32_t>(e), 4, 4 * e, no_count, TLVU_EF_ENDIAN);
    return t;
}

void run_shape(benchmark::State &state, bool far_apart) {
    auto table = shape_table(far_apart);
    const std::vector<uint8_t> array =
        make_array(kShapeElements, [](int) { return static_cast<uint16_t>(kShapeEntries); });
    std::vector<uint32_t> out(kShapeEntries + kShapeElements);
    uint64_t sum = 0;
    for (auto _ : state) {
        void *p = out.data();
        sum = tlvu_table_convert_tlv_to_struct(&p, array.data(), static_cast<int32_t>(array.size()),
                                               table->get(), TLVU_CF_CALLER_MEM) == TLV_RC_OK
                  ? out.back()
                  : 0;
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    if (sum == 0) state.SkipWithError("the work failed");
    set_rates(state, static_cast<int64_t>(array.size()), kShapeElements);
}

}  // namespace

void register_scaling_benchmarks() {
    for (bool far_apart : {false, true})
        add(std::string("shape/decode/") + (far_apart ? "far_apart" : "side_by_side") + "/" +
                std::to_string(kShapeEntries),
            [far_apart](benchmark::State &state) { run_shape(state, far_apart); });
    for (bool iterator : {false, true})
        for (int e : kTableSizes)
            add(std::string("table/") + (iterator ? "iterator" : "decode") + "/tlv/" +
                    std::to_string(e),
                [iterator, e](benchmark::State &state) { run_table_size(state, iterator, e, false); });
    for (bool iterator : {false, true})
        for (int e : kTableSizes)
            add(std::string("prepared/") + (iterator ? "iterator" : "decode") + "/tlv/" +
                    std::to_string(e),
                [iterator, e](benchmark::State &state) { run_table_size(state, iterator, e, true); });
    for (bool prepare : {false, true})
        for (int e : kCallSizes)
            add(std::string("get_field/call/") + (prepare ? "prepared" : "bare") + "/" +
                    std::to_string(e),
                [prepare, e](benchmark::State &state) { run_get_field_call(state, e, prepare); });
    for (Work w : {Work::decode_fields, Work::decode_array, Work::get_field, Work::iterator})
        for (int e : kEntries)
            for (int n : kTlvs)
                for (const char *impl : {"tlv", "hand"}) {
                    const bool library = impl[0] == 't';
                    add(std::string("scale/") + work_name(w) + "/" + impl + "/" +
                            std::to_string(e) + "/" + std::to_string(n),
                        [w, e, n, library](benchmark::State &state) { run(state, w, e, n, library); });
                }
}

// The library and the hand loops store the same values.
std::string check_scaling() {
    for (Work w : {Work::decode_fields, Work::decode_array, Work::get_field, Work::iterator})
        for (int e : kEntries) {
            const int n = 1024;
            Setup s = prepare(w, e, n);
            if (tlvu_table_check(s.table->get(), nullptr) != TLV_RC_OK)
                return std::string(work_name(w)) + " with " + std::to_string(e) +
                       " entries: the table breaks a rule of the table check";
            std::vector<uint32_t> a(s.struct_bytes / 4), b(s.struct_bytes / 4);
            const Slots slots = slots_of(s.table->get());
            const uint64_t x = run_library(w, s, a), y = run_hand(w, s, slots, b);
            if (x == 0 || x != y || a != b)
                return std::string(work_name(w)) + " with " + std::to_string(e) +
                       " entries: the library and the hand loop disagree";
        }
    // The prepared calls store what the bare ones do.
    for (bool iterator : {false, true})
        for (int e : kTableSizes) {
            TableSetup bare = prepare_table(iterator, e), prep = prepare_table(iterator, e);
            tlvu_prepared_table *prepared = nullptr;
            if (tlvu_table_prepare(prep.table->get(), &prepared) != TLV_RC_OK)
                return "tlvu_table_prepare failed";
            const uint64_t x = run_table(iterator, bare), y = run_table(iterator, prep, prepared);
            tlvu_prepared_table_free(prepared);
            if (x == 0 || x != y || bare.out != prep.out)
                return std::string("prepared ") + (iterator ? "iterator" : "decode") + " with " +
                       std::to_string(e) + " entries: the prepared and the bare calls disagree";
        }
    return {};
}

}  // namespace bench
