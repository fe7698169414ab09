// SPDX-License-Identifier: MIT
// The messages of schemas/differential.tlv as the differential targets and
// the tests drive them: their tables, compiled calls, and the count members
// of variable arrays (which the compiled decoders write and the engine does
// not; the counts of fixed arrays the engine sets itself).  The fixed
// arrays' counts, which an encoding sends, are set from the input.
#pragma once

#include <cstddef>
#include <cstring>

#include "differential.tlv.h"

namespace tlvc_subjects {

// Copies every variable array's count member that a decode writes from
// `from` to `to` (structures of `size` bytes, variable parts included).
inline void copy_counts(const record *from, record *to, int32_t) { to->items_count = from->items_count; }
// Only words_count is copied, because pairs_count and stamps_count belong to fixed arrays. The
// unnamed size parameter keeps the signature the same for every message, so generic code can call
// any overload.
inline void copy_counts(const hostrec *from, hostrec *to, int32_t) { to->words_count = from->words_count; }
// Nodes lie in slots of sizeof(node) from `first` on.
inline void copy_node_counts(const uint8_t *from, uint8_t *to, size_t first, int32_t size) {
    // Only whole slots are visited: with first 0 and a size of two nodes plus one byte, the counts
    // at offsets 0 and sizeof(node) are copied and the odd byte is left. The size must not be
    // negative, since the cast would turn it into a huge bound. memcpy moves the count as bytes,
    // whatever the alignment of the slot.
    for (size_t at = first; at + sizeof(node) <= static_cast<size_t>(size); at += sizeof(node))
        std::memcpy(to + at + offsetof(node, children_count),
                    from + at + offsetof(node, children_count), sizeof(int32_t));
}
// The top node is itself the first slot, so its own children_count is copied along with those of
// the nodes behind it.
inline void copy_counts(const node *from, node *to, int32_t size) {
    copy_node_counts(reinterpret_cast<const uint8_t *>(from), reinterpret_cast<uint8_t *>(to), 0,
                     size);
}
// The walk starts at the embedded tree, which counts as the first slot, and skips the wrapper's
// members before it. It relies on the further nodes following the tree in steps of sizeof(node),
// without a gap.
inline void copy_counts(const wrapper *from, wrapper *to, int32_t size) {
    copy_node_counts(reinterpret_cast<const uint8_t *>(from), reinterpret_cast<uint8_t *>(to),
                     offsetof(wrapper, tree), size);
}
// fixed_count is left alone here; counts_agree compares it with the engine's count instead.
inline void copy_counts(const large *from, large *to, int32_t) { to->tail_count = from->tail_count; }
// Nothing to copy; the empty overload lets generic code treat this message like the others.
inline void copy_counts(const large_text *, large_text *, int32_t) {}

// Whether the top level's count members agree with the engine's counts.
inline bool counts_agree(const record *s, const int32_t *c) {
    // The indexes below are positions in the message's entries, so a changed number of entries
    // stops the build until they are looked at again. Reordering entries keeps the total at 17 and
    // must be checked by hand.
    static_assert(RECORD_ENTRIES == 17, "entries of record");
    return s->samples_count == c[8] && s->corners_count == c[10] && s->tags_count == c[15] &&
           s->items_count == c[16];
}
// Here the arrays are the last three of nine entries, so c must hold at least 9 counts.
inline bool counts_agree(const hostrec *s, const int32_t *c) {
    static_assert(HOSTREC_ENTRIES == 9, "entries of hostrec");
    return s->pairs_count == c[6] && s->stamps_count == c[7] && s->words_count == c[8];
}
// Compares the top node only; the counts of nested nodes are not looked at.
inline bool counts_agree(const node *s, const int32_t *c) { return s->children_count == c[1]; }
// Neither argument is read, so the count inside the embedded tree is not compared here.
inline bool counts_agree(const wrapper *, const int32_t *) { return true; }
// Entry 74 is the last of the 75, so c must reach that far.
inline bool counts_agree(const large *s, const int32_t *c) {
    static_assert(LARGE_ENTRIES == 75, "entries of large");
    return s->fixed_count == c[52] && s->tail_count == c[74];
}
inline bool counts_agree(const large_text *, const int32_t *) { return true; }

// Sets the fixed arrays' count members from `next` (a count function).
template <class Next>
void set_fixed_counts(record *s, Next next) {
    // The calls run in this order, so a next that consumes input gives its first number to
    // samples_count. Swapping them would change what a stored input means.
    s->samples_count = next(3);
    s->corners_count = next(2);
    s->tags_count = next(2);
}
// next is taken by value: a function object that keeps its position inside itself would not show
// its progress to the caller, so such state has to be held by reference.
template <class Next>
void set_fixed_counts(hostrec *s, Next next) {
    s->pairs_count = next(2);
    s->stamps_count = next(2);
}
// tail_count is not set here, as it belongs to a variable array. There is no overload for node,
// wrapper or large_text, so generic code must not instantiate this call for them.
template <class Next>
void set_fixed_counts(large *s, Next next) {
    s->fixed_count = next(2);
}

// One message: its table and compiled calls.
template <class T>
struct Subject;

// Both spellings are passed because the preprocessor cannot change case: (node, NODE) gives
// Subject<node> with entries from NODE_ENTRIES and encode calling node_encode. The wrappers hand
// arguments and results through unchanged, so code templated on the message reaches each compiled
// call under one name. The last brace has no semicolon; each use supplies it.
#define TLVC_SUBJECT(name, upper)                                                         \
    template <>                                                                            \
    struct Subject<name> {                                                                 \
        static constexpr int entries = upper##_ENTRIES;                                    \
        static tlvu_template_table *table() { return TLVU_TABLE_PTR(name##_table); }       \
        static int32_t encoded_size(const name *s) { return name##_encoded_size(s); }      \
        static int32_t encode(const name *s, void *b, int32_t n, int32_t *u) {             \
            return name##_encode(s, b, n, u);                                              \
        }                                                                                  \
        static int32_t encode_alloc(const name *s, void **b, int32_t *n, int32_t *u) {     \
            return name##_encode_alloc(s, b, n, u);                                        \
        }                                                                                  \
        static int32_t decoded_size(int32_t *z, const void *a, int32_t n) {                \
            return name##_decoded_size(z, a, n);                                           \
        }                                                                                  \
        static int32_t decode(name *s, int32_t cap, const void *a, int32_t n, uint32_t f,  \
                              int32_t *c) {                                                \
            return name##_decode(s, cap, a, n, f, c);                                      \
        }                                                                                  \
        static int32_t decode_alloc(name **s, int32_t *z, const void *a, int32_t n,        \
                                    uint32_t f, int32_t *c) {                              \
            return name##_decode_alloc(s, z, a, n, f, c);                                  \
        }                                                                                  \
        static int32_t decode_alloc_bounded(name **s, int32_t *z, const void *a, int32_t n, \
                                            uint32_t f, int32_t *c, int32_t m) {          \
            return name##_decode_alloc_bounded(s, z, a, n, f, c, m);                       \
        }                                                                                  \
        static int32_t decode_report(name *s, int32_t cap, const void *a, int32_t n,       \
                                     uint32_t f, int32_t *c, tlvu_decode_report *r) {      \
            return name##_decode_report(s, cap, a, n, f, c, r);                            \
        }                                                                                  \
        static int32_t decode_alloc_report(name **s, int32_t *z, const void *a, int32_t n, \
                                           uint32_t f, int32_t *c, int32_t m,              \
                                           tlvu_decode_report *r) {                        \
            return name##_decode_alloc_report(s, z, a, n, f, c, m, r);                     \
        }                                                                                  \
    }

// The primary template is only declared, so a message without a line here fails to compile when
// its Subject is used.
TLVC_SUBJECT(record, RECORD);
TLVC_SUBJECT(hostrec, HOSTREC);
TLVC_SUBJECT(node, NODE);
TLVC_SUBJECT(wrapper, WRAPPER);
TLVC_SUBJECT(large, LARGE);
// The two arguments must name the same message: a pair such as large_text with LARGE would still
// compile, but with the wrong number of entries.
TLVC_SUBJECT(large_text, LARGE_TEXT);

#undef TLVC_SUBJECT

}  // namespace tlvc_subjects
