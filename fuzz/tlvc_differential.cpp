// SPDX-License-Identifier: MIT
#include "tlvc_differential.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "tlvc_subjects.hpp"

namespace tlvc_differential {

namespace {

using tlvc_subjects::Subject;

// Aborts, naming the check that failed.
void check_at(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "tlvc_differential.cpp:%d: the compiled codec and the engine differ\n", line);
    std::abort();
}
#define check(condition) check_at((condition), __LINE__)

// Whether two blocks agree; prints where they first differ when not.
bool same_bytes(const void *a, const void *b, size_t n) {
    const uint8_t *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        std::fprintf(stderr, "byte %zu of %zu: compiled 0x%02x, engine 0x%02x\n", i, n, x[i], y[i]);
        return false;
    }
    return true;
}

// Memory of exactly `size` bytes from tlvu_malloc (so that the sanitizers
// see every byte past it), filled with `fill`.
struct Block {
    explicit Block(size_t n, uint8_t fill) : size(n), bytes(static_cast<uint8_t *>(tlvu_malloc(static_cast<uint32_t>(n)))) {
        check(bytes != nullptr || n == 0);
        if (n > 0) std::memset(bytes, fill, n);
    }
    ~Block() { tlvu_free(bytes, static_cast<uint32_t>(size)); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    size_t size;
    uint8_t *bytes;
};

template <class T>
void same_structures(T *compiled, T *engine, int32_t size, const int32_t *counts) {
    // Untouched on both sides (a call refused before it stored anything).
    if (std::memcmp(compiled, engine, static_cast<size_t>(size)) == 0) return;
    if (!tlvc_subjects::counts_agree(compiled, counts)) {
        for (int i = 0; i < Subject<T>::entries; ++i) std::fprintf(stderr, "%d ", counts[i]);
        std::fprintf(stderr, "(counts of %s)\n", typeid(T).name());
    }
    check(tlvc_subjects::counts_agree(compiled, counts));
    tlvc_subjects::copy_counts(compiled, engine, size);
    check(same_bytes(compiled, engine, static_cast<size_t>(size)));
}

void print_report(const char *who, const tlvu_decode_report &r) {
    char line[1024];
    tlvu_decode_report_format(&r, line, sizeof line);
    std::fprintf(stderr, "%s: status 0x%x reason %d offset %d length %d expected %d depth %d: %s\n",
                 who, static_cast<unsigned>(r.status), static_cast<int>(r.reason),
                 static_cast<int>(r.offset), static_cast<int>(r.length),
                 static_cast<int>(r.expected), static_cast<int>(r.depth), line);
}

// Whether two reports agree in everything but the names, which only the
// compiled codecs give (to every step of an entry).
bool same_report_fields(const tlvu_decode_report &c, const tlvu_decode_report &e) {
    if (c.status != e.status || c.reason != e.reason || c.offset != e.offset ||
        c.length != e.length || c.expected != e.expected || c.depth != e.depth)
        return false;
    for (int32_t i = 0; i < e.depth; ++i) {
        const tlvu_decode_step &x = c.path[i], &y = e.path[i];
        if (x.entry != y.entry || x.type != y.type || x.element != y.element) return false;
        if (y.name != nullptr || (x.name != nullptr) != (x.entry >= 0)) return false;
    }
    return true;
}

void same_reports(const tlvu_decode_report &compiled, const tlvu_decode_report &engine) {
    if (same_report_fields(compiled, engine)) return;
    print_report("compiled", compiled);
    print_report("engine", engine);
    check(false);
}

template <class T>
void decode_as(const uint8_t *array, int32_t alloc, uint32_t flags) {
    using S = Subject<T>;
    int32_t engine_size = 0, compiled_size = 0;
    const int32_t sized = tlvu_table_get_struct_size_from_tlv(&engine_size, array,
                                                              static_cast<uint32_t>(alloc), S::table());
    check(S::decoded_size(&compiled_size, array, alloc) == sized);
    if (sized == TLV_RC_OK) check(compiled_size == engine_size);

    // Library memory, with the reports of the failures.
    int32_t engine_counts[S::entries], compiled_counts[S::entries];
    tlvu_decode_report engine_report, compiled_report;
    void *engine = nullptr;
    T *compiled = nullptr;
    int32_t size = 0;
    const int32_t rc = tlvu_table_convert_tlv_to_struct_report(&engine, array, alloc, S::table(),
                                                               flags, engine_counts, -1,
                                                               &engine_report);
    check(S::decode_alloc_report(&compiled, &size, array, alloc, flags, compiled_counts, -1,
                                 &compiled_report) == rc);
    same_reports(compiled_report, engine_report);
    check(std::memcmp(engine_counts, compiled_counts, sizeof engine_counts) == 0);
    check((engine == nullptr) == (compiled == nullptr));
    if (engine != nullptr) {
        check(sized == TLV_RC_OK && size == engine_size);
        same_structures(compiled, static_cast<T *>(engine), size, compiled_counts);
        tlvu_free(engine, static_cast<uint32_t>(size));
        tlvu_free(compiled, static_cast<uint32_t>(size));
    }
    // Without a report: the same status and structure.
    compiled = nullptr;
    check(S::decode_alloc(&compiled, &size, array, alloc, flags, compiled_counts) == rc);
    check(std::memcmp(engine_counts, compiled_counts, sizeof engine_counts) == 0);
    if (compiled != nullptr) tlvu_free(compiled, static_cast<uint32_t>(size));

    // Library memory under a bound that the structure just fits or just
    // exceeds: the same status, both allocate or neither does, and nothing
    // is allocated beyond the bound.
    if (sized == TLV_RC_OK) {
        for (const int32_t bound : {engine_size, engine_size - 1}) {
            if (bound < 0) continue;
            engine = nullptr;
            compiled = nullptr;
            size = 0;
            const int32_t bounded_rc = tlvu_table_convert_tlv_to_struct_report(
                &engine, array, alloc, S::table(), flags, engine_counts, bound, &engine_report);
            check(S::decode_alloc_report(&compiled, &size, array, alloc, flags, compiled_counts,
                                         bound, &compiled_report) == bounded_rc);
            same_reports(compiled_report, engine_report);
            check((engine == nullptr) == (compiled == nullptr));
            if (compiled != nullptr) tlvu_free(compiled, static_cast<uint32_t>(size));
            compiled = nullptr;
            check(S::decode_alloc_bounded(&compiled, &size, array, alloc, flags, compiled_counts,
                                          bound) == bounded_rc);
            check(bound >= engine_size || (bounded_rc != TLV_RC_OK && engine == nullptr));
            if (engine != nullptr) tlvu_free(engine, static_cast<uint32_t>(engine_size));
            if (compiled != nullptr) tlvu_free(compiled, static_cast<uint32_t>(size));
        }
    }

    // Caller memory, holding the same stale bytes on both sides.
    const size_t room = sized == TLV_RC_OK ? static_cast<size_t>(engine_size) : sizeof(T);
    Block e(room, 0xa5), c(room, 0xa5);
    void *into = e.bytes;
    const int32_t caller_rc = tlvu_table_convert_tlv_to_struct_report(
        &into, array, alloc, S::table(), flags | TLVU_CF_CALLER_MEM, engine_counts,
        static_cast<int32_t>(room), &engine_report);
    check(S::decode_report(reinterpret_cast<T *>(c.bytes), static_cast<int32_t>(room), array, alloc,
                           flags, compiled_counts, &compiled_report) == caller_rc);
    same_reports(compiled_report, engine_report);
    check(std::memcmp(engine_counts, compiled_counts, sizeof engine_counts) == 0);
    if (sized == TLV_RC_OK)
        same_structures(reinterpret_cast<T *>(c.bytes), reinterpret_cast<T *>(e.bytes),
                        engine_size, compiled_counts);
    else
        check(same_bytes(c.bytes, e.bytes, room));

    // Without a report: the same status and bytes.
    Block plain(room, 0xa5);
    check(S::decode(reinterpret_cast<T *>(plain.bytes), static_cast<int32_t>(room), array, alloc,
                    flags, compiled_counts) == caller_rc);
    check(same_bytes(plain.bytes, c.bytes, room));
}

// Reads the input's bytes in order; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t *d, size_t n) : d_(d), n_(n) {}
    uint8_t next() { return at_ < n_ ? d_[at_++] : 0; }
    void fill(void *to, size_t n) {
        uint8_t *p = static_cast<uint8_t *>(to);
        for (size_t i = 0; i < n; ++i) p[i] = next();
    }

private:
    const uint8_t *d_;
    size_t n_;
    size_t at_ = 0;
};

// A count that is sometimes negative, else at most `most`.
int32_t count_from(Bytes &in, int32_t most) {
    const uint8_t b = in.next();
    return b == 0xff ? -1 : b % (most + 1);
}

// A fixed array's count: sometimes negative or one too many, else at most
// its capacity.
int32_t fixed_count_from(Bytes &in, int32_t capacity) {
    const uint8_t b = in.next();
    if (b == 0xff) return -1;
    if (b == 0xfe) return capacity + 1;
    return b % (capacity + 1);
}

// Node slots from `first` on in a block of `size` bytes, each node's
// children within the block.  Slot j's children are slots j+1 to j+count,
// so slots that claim two or more share their children: a tree that the
// engine and the compiled code both refuse before they size it.
void build_nodes(Bytes &in, uint8_t *block, size_t first, size_t size) {
    const size_t slots = (size - first) / sizeof(node);
    std::vector<node> nodes(slots);
    for (size_t j = 0; j < slots; ++j) {
        in.fill(&nodes[j].value, sizeof nodes[j].value);
        const uint8_t b = in.next();
        int32_t c = b < 0x80 ? 1 : b % 3;
        if (b == 0xff) c = -1;
        if (c > static_cast<int32_t>(slots - 1 - j)) c = static_cast<int32_t>(slots - 1 - j);
        nodes[j].children_count = c;
    }
    std::memcpy(block + first, nodes.data(), slots * sizeof(node));
}

template <class T>
void compare_encodings(const T *s, Bytes &in) {
    using S = Subject<T>;
    T *writable = const_cast<T *>(s);
    check(S::encoded_size(s) == tlvu_table_size(S::table(), writable));

    void *engine = nullptr, *compiled = nullptr;
    int32_t engine_len = 0, compiled_len = 0, engine_used = -7, compiled_used = -7;
    const int32_t rc = tlvu_table_convert_struct_to_tlv(&engine, &engine_len, S::table(), writable, 0,
                                                        &engine_used, 0);
    check(S::encode_alloc(s, &compiled, &compiled_len, &compiled_used) == rc);
    check(engine_len == compiled_len && (engine == nullptr) == (compiled == nullptr));
    if (rc == TLV_RC_OK) {
        check(engine_used == compiled_used);
        check(same_bytes(compiled, engine, static_cast<size_t>(engine_len)));
    }
    if (engine != nullptr) tlvu_free(engine, static_cast<uint32_t>(engine_len));
    if (compiled != nullptr) tlvu_free(compiled, static_cast<uint32_t>(compiled_len));

    // A caller's buffer of 1 to 600 bytes (0 would make the engine allocate).
    const size_t room = 1 + (in.next() * 256u + in.next()) % 600;
    Block e(room, 0x5a), c(room, 0x5a);
    void *buffer = e.bytes;
    int32_t length = static_cast<int32_t>(room);
    engine_used = compiled_used = -7;
    const int32_t caller_rc = tlvu_table_convert_struct_to_tlv(&buffer, &length, S::table(), writable, 0,
                                                               &engine_used, TLVU_CF_CALLER_MEM);
    check(S::encode(s, c.bytes, static_cast<int32_t>(room), &compiled_used) == caller_rc);
    check(engine_used == compiled_used);
    check(same_bytes(c.bytes, e.bytes, room));
}

template <class T>
void encode_record_like(Bytes &in, int32_t T::*count, int32_t most, size_t element) {
    Block block(sizeof(T) + static_cast<size_t>(most) * element, 0);
    in.fill(block.bytes, block.size);
    T *s = reinterpret_cast<T *>(block.bytes);
    s->*count = count_from(in, most);
    tlvc_subjects::set_fixed_counts(s, [&in](int32_t capacity) { return fixed_count_from(in, capacity); });
    compare_encodings(s, in);
}

}  // namespace

void decode(const uint8_t *data, size_t size) {
    if (size < 1) return;
    const uint8_t mode = data[0];
    // The array in a block of its own size, so that no read past it goes unseen.
    Block array(size - 1, 0);
    if (size > 1) std::memcpy(array.bytes, data + 1, size - 1);
    const int32_t alloc = static_cast<int32_t>(size - 1);
    const uint32_t flags = ((mode & 1) != 0 ? TLVU_CF_STRICT : 0u) |
                           ((mode & 2) != 0 ? TLVU_CF_REPORT_UNKNOWN : 0u);
    // A limit of 0 would mean none: an empty array is not tried.
    if (alloc < 1) return;
    // Modes 4 and 5 of 8: the large messages.
    const unsigned which = (mode >> 2) % 8u;
    if (which == 4) return decode_as<large>(array.bytes, alloc, flags);
    if (which == 5) return decode_as<large_text>(array.bytes, alloc, flags);
    switch (which % 4) {
    case 0: decode_as<record>(array.bytes, alloc, flags); break;
    case 1: decode_as<hostrec>(array.bytes, alloc, flags); break;
    case 2: decode_as<node>(array.bytes, alloc, flags); break;
    default: decode_as<wrapper>(array.bytes, alloc, flags); break;
    }
}

void encode(const uint8_t *data, size_t size) {
    if (size < 1) return;
    Bytes in(data + 1, size - 1);
    // 4 and 5 of 8: the large messages.
    if (data[0] % 8 == 4) return encode_record_like<large>(in, &large::tail_count, 5, sizeof(uint32_t));
    if (data[0] % 8 == 5) {
        Block block(sizeof(large_text), 0);
        in.fill(block.bytes, block.size);
        return compare_encodings(reinterpret_cast<large_text *>(block.bytes), in);
    }
    switch (data[0] % 4) {
    case 0:
        encode_record_like<record>(in, &record::items_count, 5, sizeof(uint32_t));
        break;
    case 1:
        encode_record_like<hostrec>(in, &hostrec::words_count, 4, 4);
        break;
    case 2: {
        const size_t slots = 1 + in.next() % 72;
        Block block(slots * sizeof(node), 0);
        build_nodes(in, block.bytes, 0, block.size);
        compare_encodings(reinterpret_cast<node *>(block.bytes), in);
        break;
    }
    default: {
        const size_t slots = 1 + in.next() % 72;
        Block block(offsetof(wrapper, tree) + slots * sizeof(node), 0);
        block.bytes[0] = in.next();
        build_nodes(in, block.bytes, offsetof(wrapper, tree), block.size);
        compare_encodings(reinterpret_cast<wrapper *>(block.bytes), in);
        break;
    }
    }
}

}  // namespace tlvc_differential
