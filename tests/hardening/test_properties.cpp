// SPDX-License-Identifier: MIT
// Deterministic property tests.  Tables, structures and arrays are made at
// run time from a fixed seed and pushed through encoding and decoding, the
// width conversion, repacking and rebuilding in the other byte order; every
// result is compared byte for byte with what an independent model of the
// wire formats says it must be, and every trip must come back to where it
// started.
#include <tlv/aligned.h>
#include <tlv/array16.h>
#include <tlv/array32.h>
#include <tlv/conversion.h>
#include <tlv/template.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/buffer.hpp"
#include "support/byte_order.hpp"
#include "support/hook_recorder.hpp"
#include "support/conversion_callbacks.hpp"

namespace test_properties {
namespace {

using tlvtest::Bytes;
using tlvtest::GuardedBuffer;

// ---- randomness and the wire model --------------------------------------------------

// Draws only from std::mt19937's raw output, whose sequence is the same on
// every platform, so each seed makes the same cases everywhere.
class Rng {
public:
    // The generator's state is the whole sequence, and helpers take the Rng by reference to share
    // it. Adding, dropping or reordering one draw changes every value drawn after it in that test.
    explicit Rng(uint32_t seed) : gen_(seed) {}
    // The result lies between 0 and n - 1, and n must not be zero. Each call uses up one draw.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(gen_() % n); }
    // Both ends are included: range(1, 4) takes below(4), which is 0 to 3, and adds 1. The span hi
    // - lo + 1 must be positive and fit an int32_t.
    int32_t range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(below(static_cast<uint32_t>(hi - lo + 1)));
    }
    // chance(20) holds for the 20 remainders 0 to 19 out of 100. It takes one draw whatever the
    // outcome, so changing a percentage does not by itself shift the sequence.
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint32_t word() { return static_cast<uint32_t>(gen_()); }
    // Takes one draw per byte and keeps its low eight bits; an n of zero gives an empty vector and
    // takes no draw.
    Bytes bytes(size_t n) {
        Bytes b(n);
        for (uint8_t &x : b) x = static_cast<uint8_t>(gen_());
        return b;
    }

private:
    std::mt19937 gen_;
};

// Appends a number `width` bytes wide: most significant byte first in
// network order, in the host's order otherwise.
void put(Bytes &out, uint32_t v, int width, bool net) {
    // Width 2 keeps only the low 16 bits of v, and any other width is written as four bytes. In
    // network order 0x1234 becomes 12 34 at width 2 and 00 00 12 34 at width 4.
    const Bytes b = width == 2 ? (net ? tlvtest::big_endian(static_cast<uint16_t>(v))
                                      : tlvtest::host(static_cast<uint16_t>(v)))
                               : (net ? tlvtest::big_endian(v) : tlvtest::host(v));
    out.insert(out.end(), b.begin(), b.end());
}

// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

// One element for both widths. A type meant for a 16-bit array must fit 16 bits, or put() cuts it
// off. The length is not stored, because value.size() is what goes into the length field.
struct Elem {
    uint32_t type;
    Bytes value;
};

// The array of `elems` in one of the four layouts; padding takes `pad`.
Bytes layout(const std::vector<Elem> &elems, bool wide, bool net, bool aligned, uint8_t pad = 0) {
    // The width applies to the type and length fields; the count word in front takes four bytes in
    // both widths. A single 3-byte value thus gives 4 + 2 + 2 + 3 = 11 bytes in a packed 16-bit
    // array and 4 + 4 + 4 + 3 = 15 in a 32-bit one.
    const int width = wide ? 4 : 2;
    Bytes out;
    put(out, static_cast<uint32_t>(elems.size()), 4, net);
    for (const Elem &e : elems) {
        put(out, e.type, width, net);
        put(out, static_cast<uint32_t>(e.value.size()), width, net);
        append(out, e.value);
        // Padding follows the last element too, and the length field already written does not
        // count it. The 11-byte array above grows to 12 while its length field still says 3.
        if (aligned)
            while (out.size() % 4 != 0) out.push_back(pad);
    }
    return out;
}

std::vector<Elem> random_elems(Rng &rng, bool wide) {
    // Gives 0 to 12 elements, so arrays that consist of the count word alone are among the cases.
    std::vector<Elem> elems(rng.below(13));
    for (size_t i = 0; i < elems.size(); ++i) {
        // Some types repeat, so that searches must find the first.
        if (i > 0 && rng.chance(20))
            elems[i].type = elems[rng.below(static_cast<uint32_t>(i))].type;
        else
            elems[i].type = wide ? rng.word() : rng.word() & 0xFFFF;
        // Lengths are mostly below 20 and reach 299 in the one case out of ten. Zero occurs as
        // well, and then the value's data() may be null when it is handed to the library.
        const uint32_t len = rng.chance(10) ? rng.below(300) : rng.below(20);
        elems[i].value = rng.bytes(len);
    }
    return elems;
}

// Copies the bytes, so the result stays usable after the library's buffer has been released.
Bytes bytes_of(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}

// ---- random template tables and structures -----------------------------------------

constexpr int kMaxEntries = 40;

// A table in one block: the header followed directly by its entries.
struct TableStorage {
    tlvu_template_table header;
    // The extra entry is for the terminator. A top-level table needs at most 7 fields of 4 group
    // entries each, plus a variable array and the terminator: 28 + 1 + 1 = 30 of these 41.
    tlvu_template_entry entries[kMaxEntries + 1];
};

// A var_array is made only for the outermost shape and is its last field. The two nested kinds are
// the ones that set Field::sub.
enum class Kind { plain, array, group, nested, nested_array, var_array };

// The offset is filled in by lay_out(). The size may be zero for a member other than the head;
// such a member adds no bytes to the group's value.
struct Member {
    int32_t offset;
    int32_t size;
};

struct Shape;

// One entry of a random table (a group: its head and members) and where its
// bytes lie in the structure.
struct Field {
    Kind kind;
    uint16_t type;
    // Set by lay_out() for fixed fields and by make() for the variable array. A group leaves it at
    // zero, because its members carry offsets of their own.
    int32_t offset = 0;
    int32_t elem_sz = 0;
    // Stays 1 for a single nested structure, so the loops over nested elements serve both nested
    // kinds. For a variable array it means nothing; g_var_count holds that number.
    int32_t count = 1;  // elements of an array
    // The capacity in bytes, which for a plain array may exceed count * elem_sz by less than one
    // element.
    int32_t array_size = 0;
    bool endian = false;
    std::vector<Member> members;  // group: the head first
    // Not owned: it points at a shape held in the parent's subs.
    Shape *sub = nullptr;
    // Differs from the field's own index as soon as a group precedes it: after a group of three
    // members the next field starts at entry 3.
    int first_entry = 0;  // index of its (first) entry in the table
};

// A random structure type: its table and its layout.
struct Shape {
    // Held in a heap block of its own, so its address survives moving the owner. Parent tables
    // store that address in sub_table, and it must stay valid as long as they are used.
    std::unique_ptr<TableStorage> storage;
    bool net = true;
    int32_t struct_size = 0;   // without the variable array
    std::vector<Field> fields;  // in table order
    // Gaps, array slack and the gaps inside nested structures stay false here. first_wrong_byte()
    // uses this to tell bytes that must come back from bytes that decoding must leave at the
    // background.
    std::vector<bool> covered;  // bytes of struct_size that some field holds
    // Owns the nested shapes that the fields and the table entries point into. Growing this vector
    // moves only the owning pointers, so those addresses stay good.
    std::vector<std::unique_ptr<Shape>> subs;

    tlvu_template_table *table() { return &storage->header; }
    // Looking at the last field is enough, because make() appends the variable array after all the
    // others. Returns null when the shape has none.
    const Field *var_array() const {
        return !fields.empty() && fields.back().kind == Kind::var_array ? &fields.back() : nullptr;
    }
};

// The variable array's element count, read by its count_fn.
int32_t g_var_count = 0;
// Ignores the structure, so the count belongs to the case made last. With two cases alive at once,
// the earlier one would be sized and encoded with the later one's count.
int32_t var_count(void *) { return g_var_count; }

// Every structure that a decode initialises, in order.
std::vector<std::pair<void *, int32_t>> g_inits;
// Notes the call and leaves the structure's bytes alone, so the later byte comparison sees only
// what the decode did. The list grows across decodes until a test clears it.
void record_init(void *structure, int32_t size) { g_inits.emplace_back(structure, size); }

// Clearing first leaves the pointers and array_size at zero, so a caller adds just what its kind
// of entry needs. A type of 0 with an elem_sz of -1 makes the entry that ends a table.
tlvu_template_entry make_entry(uint32_t type, int32_t elem_sz, int32_t offset, uint32_t flags) {
    tlvu_template_entry e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.elem_sz = elem_sz;
    e.offset = offset;
    e.flags = flags;
    e.cur_idx = 0x5EED;  // stale: decoding must reset it
    e.group_len = -1;
    return e;
}

// Builds a shape in three steps that depend on each other: choose the fields, place them, write
// the table from the placed offsets. A nested shape goes through all three before its parent
// continues, since the parent needs its size, its coverage and its table address.
class ShapeMaker {
public:
    explicit ShapeMaker(Rng &rng) : rng_(rng) {}

    // Depth starts at 0 and limits the recursion: make_field() offers nested kinds below depth 2
    // only, so shapes reach three levels. At least one fixed field is drawn at each level, hence
    // every encoding has a TLV.
    std::unique_ptr<Shape> make(int depth) {
        auto shape = std::make_unique<Shape>();
        shape->storage = std::make_unique<TableStorage>();
        shape->net = rng_.chance(50);
        // One set per table: types are unique within a table, while a nested table may use its
        // parent's types again.
        std::set<uint16_t> types;
        const int n = rng_.range(1, depth == 0 ? 7 : 4);
        for (int i = 0; i < n; ++i) shape->fields.push_back(make_field(*shape, depth, types));
        lay_out(*shape);
        // This must come after lay_out(), because the array starts where the fixed part ends, and
        // before build_table(), which writes its entry. struct_size is not increased; make_case()
        // adds the bytes of the elements.
        if (depth == 0 && rng_.chance(70)) {
            Field var;
            var.kind = Kind::var_array;
            var.type = fresh_type(types);
            var.elem_sz = rng_.range(1, 8);
            var.endian = rng_.chance(50);
            var.offset = shape->struct_size;
            shape->fields.push_back(var);
        }
        build_table(*shape);
        return shape;
    }

private:
    // Draws again until the type is new to the table. The range starts at 1 because an entry of
    // type 0 ends the table.
    uint16_t fresh_type(std::set<uint16_t> &types) {
        for (;;) {
            const uint16_t t = static_cast<uint16_t>(rng_.range(1, 0xFFFF));
            if (types.insert(t).second) return t;
        }
    }

    Field make_field(Shape &shape, int depth, std::set<uint16_t> &types) {
        Field f;
        f.type = fresh_type(types);
        // Out of ten, four picks are plain, two array, two group, one nested and one nested_array.
        // At depth 2 the limit of 8 cuts off the nested kinds and ends the recursion.
        const uint32_t pick = rng_.below(depth < 2 ? 10 : 8);
        if (pick < 4) {
            f.kind = Kind::plain;
            f.elem_sz = rng_.range(1, 16);
            // Also on sizes that have no conversion: those travel unchanged.
            f.endian = rng_.chance(60);
        } else if (pick < 6) {
            f.kind = Kind::array;
            f.elem_sz = rng_.range(1, 8);
            // Three elements of 4 bytes get an array_size of 12 to 15, and 15 / 4 is still 3. The
            // slack must stay below elem_sz, or the capacity would come out larger than the count
            // the model encodes.
            f.count = rng_.range(1, 4);
            // Capacity rounds toward zero: slack bytes hold no element.
            f.array_size = f.count * f.elem_sz + static_cast<int32_t>(rng_.below(
                                                     static_cast<uint32_t>(f.elem_sz)));
            f.endian = rng_.chance(50);
        } else if (pick < 8) {
            f.kind = Kind::group;
            f.endian = rng_.chance(50);
            // A group of one, which is just a head, is allowed. The test m > 0 comes first, so the
            // head has at least one byte and takes no draw for the empty case.
            const int members = rng_.range(1, 4);
            for (int m = 0; m < members; ++m)
                f.members.push_back({0, m > 0 && rng_.chance(10) ? 0 : rng_.range(1, 8)});
        } else {
            shape.subs.push_back(make(depth + 1));
            f.sub = shape.subs.back().get();
            // The nested shape's struct_size is its full size, because only depth 0 gets a
            // variable array. It is at least 1, as each field, and each group's head, has a byte
            // or more.
            f.elem_sz = f.sub->struct_size;
            if (pick == 8) {
                f.kind = Kind::nested;
            } else {
                f.kind = Kind::nested_array;
                f.count = rng_.range(1, 3);
                f.array_size = f.count * f.elem_sz;
            }
        }
        return f;
    }

    // Places every field (every group member on its own) in a random order
    // with random gaps, so members need not follow their head in memory.
    void lay_out(Shape &shape) {
        // Pairs the address of an offset with the size of its block, so shuffling the pairs leaves
        // the fields in table order. The addresses hold because shape.fields does not grow while
        // this function runs.
        std::vector<std::pair<int32_t *, int32_t>> blocks;
        for (Field &f : shape.fields) {
            switch (f.kind) {
            case Kind::plain:
            case Kind::nested: blocks.emplace_back(&f.offset, f.elem_sz); break;
            case Kind::array:
            case Kind::nested_array: blocks.emplace_back(&f.offset, f.array_size); break;
            case Kind::group:
                for (Member &m : f.members) blocks.emplace_back(&m.offset, m.size);
                break;
            case Kind::var_array: break;
            }
        }
        // A Fisher-Yates shuffle written out on the Rng. The draws that std::shuffle makes are
        // left to each standard library, so it would give different layouts on different
        // platforms.
        for (size_t i = blocks.size(); i > 1; --i)
            std::swap(blocks[i - 1], blocks[rng_.below(static_cast<uint32_t>(i))]);
        int32_t at = 0;
        for (auto &b : blocks) {
            // Gaps are 0 to 3 bytes and nothing is aligned. Blocks of 4 and 2 bytes with gaps 1
            // and 3 land at offsets 1 and 8 and end at 10; the tail gap then makes struct_size 10
            // to 13.
            at += static_cast<int32_t>(rng_.below(4));
            *b.first = at;
            at += b.second;
        }
        shape.struct_size = at + static_cast<int32_t>(rng_.below(4));

        shape.covered.assign(static_cast<size_t>(shape.struct_size), false);
        auto cover = [&shape](int32_t from, int32_t n) {
            for (int32_t i = 0; i < n; ++i) shape.covered[static_cast<size_t>(from + i)] = true;
        };
        for (Field &f : shape.fields) {
            switch (f.kind) {
            case Kind::plain: cover(f.offset, f.elem_sz); break;
            // Uses the elements' bytes and not array_size, so the slack counts as uncovered and
            // must keep the background.
            case Kind::array: cover(f.offset, f.count * f.elem_sz); break;
            case Kind::group:
                for (const Member &m : f.members) cover(m.offset, m.size);
                break;
            case Kind::nested:
            case Kind::nested_array:
                // Repeats the nested shape's own coverage for each element, which keeps its inner
                // gaps uncovered. With an elem_sz of 10, byte 3 of the second element is f.offset
                // + 13. A single nested structure passes once, with k at 0.
                for (int32_t k = 0; k < f.count; ++k)
                    for (int32_t i = 0; i < f.sub->struct_size; ++i)
                        if (f.sub->covered[static_cast<size_t>(i)])
                            cover(f.offset + k * f.elem_sz + i, 1);
                break;
            case Kind::var_array: break;
            }
        }
    }

    void build_table(Shape &shape) {
        TableStorage &s = *shape.storage;
        // Sets the fields that are not assigned below, as well as the unused entries, to zero.
        std::memset(&s, 0, sizeof s);
        s.header.struct_size = shape.struct_size;
        // Takes a random value, so a result that depended on this field would differ from the
        // model.
        s.header.reserved = rng_.word();
        s.header.init_fn = record_init;
        // Network order is the table's default, and host order is what needs a flag.
        s.header.table_flags = shape.net ? 0 : TLVU_TF_HOST_ORDER;
        int n = 0;
        for (Field &f : shape.fields) {
            // Recorded before the field's entries are written, since a group advances n by its
            // number of members.
            f.first_entry = n;
            const uint32_t endian = f.endian ? TLVU_EF_ENDIAN : 0;
            tlvu_template_entry e = make_entry(f.type, f.elem_sz, f.offset, endian);
            switch (f.kind) {
            case Kind::plain: break;
            case Kind::array:
                e.flags |= TLVU_EF_ARRAY;
                e.array_size = f.array_size;
                break;
            case Kind::nested:
                e.flags = 0;
                e.sub_table = f.sub->table();
                break;
            case Kind::nested_array:
                e.flags = TLVU_EF_ARRAY;
                e.array_size = f.array_size;
                e.sub_table = f.sub->table();
                break;
            case Kind::var_array:
                // array_size stays zero here; the number of elements comes from var_count(), which
                // hands out g_var_count.
                e.flags |= TLVU_EF_VAR_ARRAY;
                e.count_fn = var_count;
                break;
            case Kind::group:
                // The head and its members all carry the group's type and stand next to each other
                // in the table, in the order in which model_encode() joins their bytes.
                for (size_t m = 0; m < f.members.size(); ++m) {
                    // A member's own byte-order flag has no say: the head's decides.
                    const uint32_t flags = m == 0 ? TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD | endian
                                                  : TLVU_EF_GROUP | (rng_.chance(50) ? TLVU_EF_ENDIAN : 0);
                    s.entries[n++] = make_entry(f.type, f.members[m].size, f.members[m].offset, flags);
                }
                // The group has stored its entries already. This moves on to the next field and so
                // skips the common store below, which would add one entry too many.
                continue;
            }
            s.entries[n++] = e;
        }
        // n is not advanced for the terminator, so it counts the real entries alone.
        s.entries[n] = make_entry(0, -1, 0, 0);
        EXPECT_LE(n, kMaxEntries);
    }

    // Shared with the caller, who must keep it alive as long as the maker and whose later draws
    // follow on from the maker's.
    Rng &rng_;
};

// The value bytes of one scalar: network order under the flag for 2, 4 and
// 8 bytes, as they lie in memory otherwise.
Bytes scalar(const uint8_t *p, int32_t size, bool endian) {
    // On a little-endian host the 4-byte number 0x01020304 lies as 04 03 02 01 and is reversed to
    // 01 02 03 04. A 3-byte field stays as it lies even under the flag, and a big-endian host
    // already holds network order. A size of zero gives no bytes.
    Bytes v(p, p + size);
    if (endian && (size == 2 || size == 4 || size == 8) && !tlvtest::kBigEndianHost)
        std::reverse(v.begin(), v.end());
    return v;
}

// What encoding a structure at `base` under a shape must produce.
struct Encoding {
    // The complete array, count word included.
    Bytes array;
    uint32_t tlvs = 0;
    // Counts the TLV's four bytes of type and length as well as its value, so size - last_size is
    // the length of the array without it.
    uint32_t last_size = 0;  // bytes of the last TLV
};

// Collects the TLVs in a separate body, because the count word in front is known only once all
// fields are done. A shape with one 2-byte field gives 4 + 4 + 2 = 10 bytes, with tlvs at 1 and
// last_size at 6. For a variable array, g_var_count must already be set.
Encoding model_encode(const Shape &shape, const uint8_t *base) {
    Encoding enc;
    Bytes body;
    auto tlv = [&](uint16_t type, const Bytes &value) {
        put(body, type, 2, shape.net);
        // The length field has 16 bits, and the largest nested value fits easily. At depth 2 an
        // array costs up to 4 * (4 + 8) = 48 bytes, so a shape takes 4 + 4 * 48 = 196; at depth 1
        // that makes 4 + 4 * 3 * (4 + 196) = 2404.
        put(body, static_cast<uint32_t>(value.size()), 2, shape.net);
        append(body, value);
        ++enc.tlvs;
        enc.last_size = 4 + static_cast<uint32_t>(value.size());
    };
    for (const Field &f : shape.fields) {
        switch (f.kind) {
        case Kind::plain: tlv(f.type, scalar(base + f.offset, f.elem_sz, f.endian)); break;
        case Kind::array:
        case Kind::var_array: {
            // A variable array may have no elements; the loop then adds no TLV and last_size keeps
            // describing the field before it.
            const int32_t n = f.kind == Kind::array ? f.count : g_var_count;
            for (int32_t k = 0; k < n; ++k)
                tlv(f.type, scalar(base + f.offset + k * f.elem_sz, f.elem_sz, f.endian));
            break;
        }
        case Kind::group: {
            // Joins the members in table order, wherever they lie in memory, into one value. The
            // byte order is applied to each member separately, not to the joined value.
            Bytes value;
            for (const Member &m : f.members) append(value, scalar(base + m.offset, m.size, f.endian));
            tlv(f.type, value);
            break;
        }
        case Kind::nested:
        case Kind::nested_array:
            // Each element becomes a TLV whose value is an array of its own, with its own count
            // word and the nested table's byte order. The recursive call counts in its own
            // Encoding, so tlvs here grows by one per element.
            for (int32_t k = 0; k < f.count; ++k)
                tlv(f.type, model_encode(*f.sub, base + f.offset + k * f.elem_sz).array);
            break;
        }
    }
    put(enc.array, enc.tlvs, 4, shape.net);
    append(enc.array, body);
    return enc;
}

// Structures that a decode of a shape initialises: itself and every nested one.
int structures_in(const Shape &shape) {
    // A shape with a nested array of two, whose elements each hold one nested structure, gives 1 +
    // 2 * (1 + 1) = 5.
    int n = 1;
    for (const Field &f : shape.fields)
        if (f.kind == Kind::nested || f.kind == Kind::nested_array)
            n += f.count * structures_in(*f.sub);
    return n;
}

// One random case: a shape, its variable array's count and a structure of
// random bytes (gaps and padding included).
struct Case {
    std::unique_ptr<Shape> shape;
    // Holds the fixed part followed directly by the variable array's elements, so its size is what
    // decoding has to report.
    Bytes original;
    std::vector<bool> covered;  // over the whole structure, variable part included
    // Computed with the g_var_count of this case, and valid for comparison only while that value
    // stands.
    Encoding want;

    int32_t size() const { return static_cast<int32_t>(original.size()); }
};

// The steps have a fixed order: the shape tells whether there is a variable array, its count
// decides how many bytes to draw, and model_encode() reads both the bytes and g_var_count.
Case make_case(Rng &rng) {
    Case c;
    ShapeMaker maker(rng);
    c.shape = maker.make(0);
    const Field *var = c.shape->var_array();
    g_var_count = var != nullptr ? rng.range(0, 4) : 0;
    const int32_t var_bytes = var != nullptr ? g_var_count * var->elem_sz : 0;
    c.original = rng.bytes(static_cast<size_t>(c.shape->struct_size + var_bytes));
    c.covered = c.shape->covered;
    // Extends the map over the variable elements. They are all marked as covered, because they
    // follow each other without gaps.
    c.covered.resize(c.original.size(), true);
    c.want = model_encode(*c.shape, c.original.data());
    return c;
}

// First byte at which a decoded structure is wrong: covered bytes must equal
// the original, the others must hold `background`.  -1 when none.
int32_t first_wrong_byte(const Case &c, const uint8_t *decoded, uint8_t background) {
    // Reads original.size() bytes from the decoded structure, so that must be at least as long.
    // The library's structure is checked against 0 and the caller's against 0xA5.
    for (size_t i = 0; i < c.original.size(); ++i) {
        const uint8_t want = c.covered[i] ? c.original[i] : background;
        if (decoded[i] != want) return static_cast<int32_t>(i);
    }
    return -1;
}

// Adds nothing to the engine fixture. g_var_count and g_inits lie outside it and carry over from
// round to round, so the tests set or clear them before they matter.
class Properties : public tlvtest::EngineTest {};

// ---- encoding and decoding ------------------------------------------------------------

TEST_F(Properties, RandomTablesAndStructuresRoundTripThroughEncodeAndDecode) {
    Rng rng(0x7AB1E5u);
    // Stops after the first round with a failure, so the trace names the one round to look at and
    // later rounds do not bury it.
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Case c = make_case(rng);
        tlvu_template_table *table = c.shape->table();

        // Encoding into a library buffer behind a prefix of zero bytes.
        const int32_t prefix = static_cast<int32_t>(rng.below(8));
        // A null pointer and no flags ask the library to allocate. It then reports the whole
        // block, prefix included, in len and the array alone in used; with a prefix of 5 and an
        // array of 10 bytes these are 15 and 10.
        void *buf = nullptr;
        int32_t len = 0, used = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table, c.original.data(),
                                                              prefix, &used, 0));
        const int32_t predicted = tlvu_table_size(table, c.original.data());
        EXPECT_EQ(predicted, used);
        EXPECT_EQ(prefix + predicted, len);
        EXPECT_EQ(Bytes(static_cast<size_t>(prefix), 0), bytes_of(buf, static_cast<size_t>(prefix)));
        // Copied out before the block is released, since the decodes below read the wire bytes.
        // The release takes len, not used.
        const Bytes wire = bytes_of(static_cast<uint8_t *>(buf) + prefix, static_cast<size_t>(used));
        tlvu_free(buf, static_cast<uint32_t>(len));
        ASSERT_EQ(c.want.array, wire);

        // The structure size that decoding needs: the fixed part and the
        // variable array's elements.
        int32_t size = 0;
        // Needs only the wire bytes and the table: the number of variable elements has to come
        // from the TLVs.
        ASSERT_EQ(TLV_RC_OK, tlvu_table_get_struct_size_from_tlv(
                                 &size, wire.data(), static_cast<uint32_t>(used), table));
        ASSERT_EQ(c.size(), size);

        // Decoding into a library structure: every field comes back, every
        // other byte is zero, and the array counters hold what was placed.
        g_inits.clear();
        // Null again asks for a library block, which is released further down with the size found
        // above.
        void *p = nullptr;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&p, wire.data(), used, table,
                                                              TLVU_CF_REPORT_UNKNOWN));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(-1, first_wrong_byte(c, static_cast<uint8_t *>(p), 0));
        ASSERT_FALSE(g_inits.empty());
        // The outermost structure has to be initialised first, and with its full size including
        // the variable elements. The nested ones are checked by their number alone.
        EXPECT_EQ(std::make_pair(p, size), g_inits.front());
        EXPECT_EQ(static_cast<size_t>(structures_in(*c.shape)), g_inits.size());
        for (const Field &f : c.shape->fields) {
            // Entries start with a stale cur_idx of 0x5EED, so a match shows that the decode reset
            // the counter and then counted. Only the outermost table is checked.
            const int32_t placed = c.shape->storage->entries[f.first_entry].cur_idx;
            if (f.kind == Kind::array || f.kind == Kind::nested_array) {
                EXPECT_EQ(f.count, placed);
            } else if (f.kind == Kind::var_array) {
                EXPECT_EQ(g_var_count, placed);
            }
        }
        tlvu_free(p, static_cast<uint32_t>(size));

        // Decoding into a caller's structure leaves every other byte alone.
        Bytes mine(c.original.size(), 0xA5);
        // The pointer goes in already set and has to come back unchanged. The 0xA5 fill then shows
        // a write into a gap or into array slack.
        p = mine.data();
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_tlv_to_struct(&p, wire.data(), used, table,
                                                              TLVU_CF_CALLER_MEM |
                                                                  TLVU_CF_REPORT_UNKNOWN));
        EXPECT_EQ(static_cast<void *>(mine.data()), p);
        EXPECT_EQ(-1, first_wrong_byte(c, mine.data(), 0xA5));
        EXPECT_EQ(0, log().failed_asserts);
        EXPECT_TRUE(log().errors.empty()) << log().error_text();
    }
}

TEST_F(Properties, EncodedSizeIsWhatTheSizeCalculationPredicts) {
    Rng rng(0x51CE5u);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Case c = make_case(rng);
        tlvu_template_table *table = c.shape->table();
        // Asked for before any encoding here, because the buffers below are cut to this size.
        const int32_t size = tlvu_table_size(table, c.original.data());
        ASSERT_EQ(static_cast<int32_t>(c.want.array.size()), size);
        const int32_t prefix = static_cast<int32_t>(rng.below(8));
        const size_t total = static_cast<size_t>(prefix + size);

        // A caller's buffer of exactly prefix + size: the same array, the
        // prefix untouched.
        GuardedBuffer exact(total);
        // With TLVU_CF_CALLER_MEM, buf and len are inputs: the buffer and its full length, prefix
        // included. Neither may change.
        void *buf = exact.data();
        int32_t len = static_cast<int32_t>(total), used = 0;
        ASSERT_EQ(TLV_RC_OK, tlvu_table_convert_struct_to_tlv(&buf, &len, table, c.original.data(),
                                                              prefix, &used, TLVU_CF_CALLER_MEM));
        EXPECT_EQ(size, used);
        EXPECT_EQ(static_cast<int32_t>(total), len);
        EXPECT_EQ(Bytes(static_cast<size_t>(prefix), GuardedBuffer::kFill),
                  exact.head(static_cast<size_t>(prefix)));
        EXPECT_EQ(c.want.array, bytes_of(exact.data() + prefix, static_cast<size_t>(size)));
        EXPECT_TRUE(exact.canaries_intact());

        // One byte less: the last TLV is refused and the ones before it stay.
        GuardedBuffer short_buf(total - 1);
        // There is a last TLV to refuse in every case, since a shape has at least one fixed field.
        // The missing byte is the final byte of that TLV's value.
        buf = short_buf.data();
        len = static_cast<int32_t>(total - 1);
        used = 0;
        ASSERT_EQ(TLV_RC_ERROR, tlvu_table_convert_struct_to_tlv(&buf, &len, table,
                                                                 c.original.data(), prefix, &used,
                                                                 TLVU_CF_CALLER_MEM));
        EXPECT_EQ(static_cast<void *>(short_buf.data()), buf);
        EXPECT_EQ(static_cast<int32_t>(total - 1), len);
        EXPECT_TRUE(short_buf.canaries_intact());
        const uint8_t *array = short_buf.data() + prefix;
        // The count word must name only the TLVs that are kept, so it is read on its own and left
        // out of the byte comparison below, which starts at offset 4.
        EXPECT_EQ(static_cast<int32_t>(c.want.tlvs - 1),
                  tlv_array_get_num_tlvs(array, c.shape->net ? 1 : 0));
        // For an array of 10 bytes whose only TLV takes 6, this is 4: just the count word, and the
        // comparison below is between two empty ranges. The used length must shrink to the same
        // number.
        const size_t kept = static_cast<size_t>(size) - c.want.last_size;
        EXPECT_EQ(Bytes(c.want.array.begin() + 4, c.want.array.begin() + static_cast<long>(kept)),
                  bytes_of(array + 4, kept - 4));
        EXPECT_EQ(static_cast<int32_t>(kept), used);
    }
}

// ---- width conversion ------------------------------------------------------------------

// One level of a conversion table: a type whose values are nested arrays
// under a sub-table, a user-defined type, and decoys that the conversion
// must not take for either: entries whose types differ from those two only
// above 16 bits, and a grouped array entry, whose values are copied.
struct ConvLevel {
    std::unique_ptr<TableStorage> storage;
    bool net = true;
    // Zero can stand for none, because fresh types are drawn from 1 upwards.
    uint16_t nested_type = 0;  // 0: none
    uint16_t user_type = 0;    // 0: none
    uint16_t copy_type = 0;    // 0: none
    // Set exactly when nested_type is. It owns the table that the nested entry's sub_table points
    // to, so it has to live as long as this level.
    std::unique_ptr<ConvLevel> sub;

    tlvu_template_table *table() { return &storage->header; }
};

// Levels 0 and 1 get a nested type when they have entries, and level 2 does not, which ends the
// recursion. Without entries there is just the terminator, and all three types stay zero.
std::unique_ptr<ConvLevel> make_conv_level(Rng &rng, int depth, bool with_entries) {
    auto level = std::make_unique<ConvLevel>();
    level->storage = std::make_unique<TableStorage>();
    TableStorage &s = *level->storage;
    std::memset(&s, 0, sizeof s);
    level->net = rng.chance(50);
    s.header.table_flags = level->net ? 0 : TLVU_TF_HOST_ORDER;
    // Puts a terminator first so that the early return leaves a valid empty table; otherwise the
    // first real entry overwrites it.
    s.entries[0] = make_entry(0, -1, 0, 0);
    if (!with_entries) return level;

    std::set<uint16_t> types;
    auto fresh = [&rng, &types]() {
        for (;;) {
            const uint16_t t = static_cast<uint16_t>(rng.range(1, 0xFFFF));
            if (types.insert(t).second) return t;
        }
    };
    level->user_type = fresh();
    level->copy_type = fresh();
    int n = 0;
    // The decoy stands before the real entry on purpose. For a user type of 0x0042 it has type
    // 0x10042, so a search that compared only the low 16 bits would stop here and miss the
    // user-defined flag.
    s.entries[n++] = make_entry(0x10000u + level->user_type, 0, 0, 0);
    s.entries[n++] = make_entry(level->user_type, 0, 0, TLVU_EF_USERDEF);
    s.entries[n++] = make_entry(level->copy_type, 3, 0,
                                TLVU_EF_ARRAY | TLVU_EF_GROUP | TLVU_EF_GROUP_HEAD);
    if (depth < 2) {
        level->nested_type = fresh();
        level->sub = make_conv_level(rng, depth + 1, rng.chance(60));
        // The reverse trap: this decoy claims to be user-defined, so taking it for the nested type
        // would send a nested array through the callbacks.
        s.entries[n++] = make_entry(0x10000u + level->nested_type, 0, 0, TLVU_EF_USERDEF);
        s.entries[n] = make_entry(level->nested_type, 0, 0, 0);
        // The sub-table is filled in after make_entry(), which clears it, and only then does n
        // move past the entry.
        s.entries[n++].sub_table = level->sub->table();
    }
    s.entries[n] = make_entry(0, -1, 0, 0);
    return level;
}

// A random array of one level in both widths: what the conversion must
// turn each into.  Nested values are arrays of the sub-level; user values
// gain their type as four leading bytes towards 32 bits.
std::pair<Bytes, Bytes> random_conv_arrays(Rng &rng, const ConvLevel &level) {
    // Both lists are filled in step, so element i of one is the converted form of element i of the
    // other.
    std::vector<Elem> narrow, wide;
    const uint32_t n = rng.below(9);
    for (uint32_t i = 0; i < n; ++i) {
        Elem e16, e32;
        // With all types present, 0 to 29 makes a nested value, 30 to 44 a user value, 45 to 59 a
        // value of copy_type and the rest one of a random type. Where there is no nested type,
        // everything below 45 becomes a user value; in a table without entries everything is
        // copied.
        const uint32_t pick = rng.below(100);
        if (level.nested_type != 0 && pick < 30) {
            // One recursive call supplies both widths of the same inner array, in the sub-level's
            // byte order, which may differ from this level's.
            const std::pair<Bytes, Bytes> inner = random_conv_arrays(rng, *level.sub);
            e16 = {level.nested_type, inner.first};
            e32 = {level.nested_type, inner.second};
        } else if (level.user_type != 0 && pick < 45) {
            e16 = {level.user_type, rng.bytes(rng.below(12))};
            e32.type = level.user_type;
            // Most significant byte first whatever the level's byte order, because widen() builds
            // the prefix by shifting. Type 0x0102 with the value AA becomes 00 00 01 02 AA.
            put(e32.value, level.user_type, 4, true);
            append(e32.value, e16.value);
        } else {
            uint16_t type = static_cast<uint16_t>(rng.word());
            if (level.copy_type != 0 && pick < 60) type = level.copy_type;
            // A value that is to be copied must not carry the nested or the user type, or the
            // conversion would rightly treat it otherwise. Types stay within 16 bits in both
            // lists, since the narrow array has to hold them too.
            while (level.user_type != 0 && (type == level.nested_type || type == level.user_type))
                type = static_cast<uint16_t>(rng.word());
            e16 = {type, rng.bytes(rng.chance(10) ? rng.below(200) : rng.below(24))};
            e32 = e16;
        }
        narrow.push_back(e16);
        wide.push_back(e32);
    }
    return {layout(narrow, false, level.net, false), layout(wide, true, level.net, false)};
}

// Must agree with widen(), which writes exactly this many bytes to its destination.
uint32_t widen_length(uint32_t, uint32_t length, const void *) { return length + 4; }
int32_t widen(uint32_t type, uint32_t length, const void *value, void *destination) {
    uint8_t *out = static_cast<uint8_t *>(destination);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
    // An empty value may come with a null pointer, and memcpy() must not be given one even for
    // zero bytes.
    if (length != 0) std::memcpy(out + 4, value, length);
    return TLV_RC_OK;
}
// Gives 0 for a value too short to hold the prefix instead of wrapping around; narrow() then
// reports that value as an error.
uint32_t narrow_length(uint32_t, uint32_t length, const void *) {
    return length >= 4 ? length - 4 : 0;
}
int32_t narrow(uint32_t, uint32_t length, const void *value, void *destination) {
    if (length < 4) return TLV_RC_ERROR;
    // A length of exactly 4 is a prefix with an empty value behind it, so there is nothing to
    // copy.
    if (length > 4) std::memcpy(destination, static_cast<const uint8_t *>(value) + 4, length - 4);
    return TLV_RC_OK;
}

// The conversion callbacks are installed through free functions and not held by the fixture, so
// TearDown() clears them before the next test runs.
class WidthRoundTrip : public tlvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tlvtest::set_conversion_callbacks(widen_length, widen, narrow_length, narrow);
    }
    void TearDown() override {
        tlvtest::clear_conversion_callbacks();
        EngineTest::TearDown();
    }
};

using Convert = int32_t (*)(const void *, tlvu_template_table *, void **, uint32_t *, uint32_t,
                            uint32_t *);

// Converts `in` into a library buffer and into caller buffers of exactly
// the required size and of one byte less; returns the library's result.
Bytes convert_every_way(Convert convert, const Bytes &in, tlvu_template_table *table,
                        uint32_t required) {
    // This first result is the reference: the caller-buffer run below must match it, and the test
    // compares it with the model.
    void *out = nullptr;
    uint32_t size = 0, used = 0;
    EXPECT_EQ(TLV_RC_OK, convert(in.data(), table, &out, &size, 0, &used));
    EXPECT_EQ(required, size);
    EXPECT_EQ(required, used);
    const Bytes result = bytes_of(out, size);
    tlvu_free(out, size);

    GuardedBuffer exact(required);
    out = exact.data();
    size = required;
    used = 0;
    EXPECT_EQ(TLV_RC_OK, convert(in.data(), table, &out, &size, TLVU_CF_CALLER_MEM, &used));
    EXPECT_EQ(result, exact.head(required));
    EXPECT_EQ(required, used);
    EXPECT_TRUE(exact.canaries_intact());

    // The required size is at least the 4 bytes of the count word, so the buffer has 3 bytes or
    // more. Unlike a short buffer in encoding, which keeps the leading TLVs, this is refused as a
    // whole: no byte written, size unchanged and used at 0.
    GuardedBuffer short_buf(required - 1);
    const Bytes before = short_buf.all();
    out = short_buf.data();
    size = required - 1;
    used = 0;
    EXPECT_EQ(TLV_RC_NO_MEMORY, convert(in.data(), table, &out, &size, TLVU_CF_CALLER_MEM, &used));
    EXPECT_EQ(before, short_buf.all());
    EXPECT_EQ(required - 1, size);
    EXPECT_EQ(0u, used);
    return result;
}

TEST_F(WidthRoundTrip, RandomArraysSurviveSixteenToThirtyTwoAndBack) {
    Rng rng(0x16321632u);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A third of the rounds with a table of no entries: every value is
        // copied.
        const std::unique_ptr<ConvLevel> level = make_conv_level(rng, 0, round % 3 != 0);
        // The model builds both widths directly, so each direction is checked against its own
        // expected array and not just against the other conversion.
        const std::pair<Bytes, Bytes> arrays = random_conv_arrays(rng, *level);
        const Bytes &a16 = arrays.first;
        const Bytes &a32 = arrays.second;
        // The size each function predicts is compared with the model's first, as
        // convert_every_way() cuts its buffers to that size.
        ASSERT_EQ(a32.size(), tlv_req_size_thirtytwo(a16.data(), level->table()));
        ASSERT_EQ(a16.size(), tlv_req_size_sixteen(a32.data(), level->table()));
        EXPECT_EQ(a32, convert_every_way(tlv_conv_to_thirtytwo, a16, level->table(),
                                         static_cast<uint32_t>(a32.size())));
        EXPECT_EQ(a16, convert_every_way(tlv_conv_to_sixteen, a32, level->table(),
                                         static_cast<uint32_t>(a16.size())));
    }
}

// ---- repacking --------------------------------------------------------------------------

// Reads back every element of an aligned array through its walk.
template <class Number, class Next>
std::vector<Elem> walk_aligned(const uint8_t *array, size_t n, bool net, Next next) {
    // Number has to be named by the caller and must match the width of the array that next walks.
    // The walk starts from a null cursor and is bounded by n, so n must not exceed the array's
    // element count.
    std::vector<Elem> out;
    const void *cursor = nullptr;
    for (size_t i = 0; i < n; ++i) {
        Number type = 0, length = 0;
        const void *value = nullptr;
        EXPECT_EQ(TLV_RC_OK, next(array, &type, &length, &value, net ? 1 : 0, &cursor));
        out.push_back({type, bytes_of(value, length)});
    }
    return out;
}

// Order matters: the same elements in another sequence are not equal.
bool same_elems(const std::vector<Elem> &a, const std::vector<Elem> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].value != b[i].value) return false;
    return true;
}

TEST_F(Properties, RandomArraysSurvivePackedToAlignedAndBack) {
    Rng rng(0xA11CEDu);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Even rounds use the 16-bit functions and odd rounds the 32-bit ones, 150 rounds each.
        const bool wide = round % 2 == 1;
        const bool net = rng.chance(50);
        const uint8_t order = net ? 1 : 0;
        const std::vector<Elem> elems = random_elems(rng, wide);
        const Bytes packed = layout(elems, wide, net, false);
        // Padding is never written: it keeps the buffer's fill.
        const Bytes aligned = layout(elems, wide, net, true, GuardedBuffer::kFill);

        GuardedBuffer dst(aligned.size());
        const int32_t to_aligned =
            wide ? tlv32_convert_aligned(dst.data(), static_cast<uint32_t>(aligned.size()),
                                         packed.data(), order)
                 : tlv_convert_aligned(dst.data(), static_cast<int32_t>(aligned.size()),
                                       packed.data(), order);
        ASSERT_EQ(TLV_RC_OK, to_aligned);
        EXPECT_EQ(aligned, dst.head(aligned.size()));
        EXPECT_TRUE(dst.canaries_intact());
        if (wide) {
            // The reported size has to include the count word and the padding after the last
            // element, as the model's size does.
            EXPECT_EQ(static_cast<int32_t>(aligned.size()),
                      tlv32_aligned_array_size_get(dst.data(), order));
            EXPECT_TRUE(same_elems(elems, walk_aligned<uint32_t>(dst.data(), elems.size(), net,
                                                                 tlv32_aligned_array_get_next_tlv)));
        } else {
            EXPECT_EQ(static_cast<int32_t>(aligned.size()),
                      tlv_aligned_array_size_get(dst.data(), order));
            EXPECT_TRUE(same_elems(elems, walk_aligned<uint16_t>(dst.data(), elems.size(), net,
                                                                 tlv_aligned_array_get_next_tlv)));
        }

        // Reads from the aligned copy, not from the original, so the way back has to skip padding
        // that holds the fill value and not zeros.
        GuardedBuffer back(packed.size());
        const int32_t to_packed =
            wide ? tlv32_convert_unaligned(back.data(), static_cast<uint32_t>(packed.size()),
                                           dst.data(), order)
                 : tlv_convert_unaligned(back.data(), static_cast<int32_t>(packed.size()),
                                         dst.data(), order);
        ASSERT_EQ(TLV_RC_OK, to_packed);
        EXPECT_EQ(packed, back.head(packed.size()));
        EXPECT_TRUE(back.canaries_intact());

        // An empty array is just the 4-byte count word. One byte less would leave 3, too few for
        // the check of the first four bytes below.
        if (elems.empty()) continue;
        // One byte short either way: refused, the count word unwritten.
        GuardedBuffer short_aligned(aligned.size() - 1);
        // The missing byte may be mere padding after the last value; the conversion still has to
        // refuse.
        EXPECT_EQ(TLV_RC_ERROR,
                  wide ? tlv32_convert_aligned(short_aligned.data(),
                                               static_cast<uint32_t>(aligned.size() - 1),
                                               packed.data(), order)
                       : tlv_convert_aligned(short_aligned.data(),
                                             static_cast<int32_t>(aligned.size() - 1),
                                             packed.data(), order));
        EXPECT_EQ(Bytes(4, GuardedBuffer::kFill), short_aligned.head(4));
        EXPECT_TRUE(short_aligned.canaries_intact());
        GuardedBuffer short_packed(packed.size() - 1);
        EXPECT_EQ(TLV_RC_ERROR,
                  wide ? tlv32_convert_unaligned(short_packed.data(),
                                                 static_cast<uint32_t>(packed.size() - 1),
                                                 dst.data(), order)
                       : tlv_convert_unaligned(short_packed.data(),
                                               static_cast<int32_t>(packed.size() - 1),
                                               dst.data(), order));
        EXPECT_EQ(Bytes(4, GuardedBuffer::kFill), short_packed.head(4));
        EXPECT_TRUE(short_packed.canaries_intact());
    }
}

// ---- byte order --------------------------------------------------------------------------

// Builds a 16-bit array in one byte order by walking, rebuilds it element by
// element in the other order at a cursor, and once more in the first order
// in an optim record: each build is the model's array, and the last equals
// the first byte for byte.
TEST_F(Properties, SixteenBitArraysSurviveHostToNetworkAndBack) {
    Rng rng(0xB0B0u);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool net = rng.chance(50);
        const uint8_t first = net ? 1 : 0, other = net ? 0 : 1;
        const std::vector<Elem> elems = random_elems(rng, false);
        const Bytes in_first = layout(elems, false, net, false);
        const Bytes in_other = layout(elems, false, !net, false);
        // One size serves both orders, as byte order changes the content of the fields but not
        // their width.
        const int32_t size = static_cast<int32_t>(in_first.size());

        GuardedBuffer a(in_first.size());
        // Adding takes no cursor, so each call has to find the end from the array itself, and that
        // needs a valid count word from the start.
        a.empty_array();
        for (const Elem &e : elems)
            ASSERT_EQ(TLV_RC_OK, tlv_array_add_tlv(a.data(), size, static_cast<uint16_t>(e.type),
                                                   static_cast<uint16_t>(e.value.size()),
                                                   e.value.data(), first));
        EXPECT_EQ(in_first, a.head(in_first.size()));
        EXPECT_EQ(size, tlv_array_size_get(a.data(), first));

        GuardedBuffer b(in_other.size());
        b.empty_array();
        // A null position and a used length of 0 start a new series of appends. The library keeps
        // its place in both, so they must be passed on unchanged from call to call.
        void *pos = nullptr;
        int32_t used = 0;
        const void *cursor = nullptr;
        ASSERT_EQ(static_cast<int32_t>(elems.size()), tlv_array_get_num_tlvs(a.data(), first));
        for (size_t i = 0; i < elems.size(); ++i) {
            uint16_t type = 0, length = 0;
            const void *value = nullptr;
            ASSERT_EQ(TLV_RC_OK,
                      tlv_array_get_next_tlv(a.data(), &type, &length, &value, first, &cursor));
            ASSERT_EQ(TLV_RC_OK,
                      tlv_array_append_tlv(b.data(), &pos, &used, size, type, length, value, other));
        }
        EXPECT_EQ(in_other, b.head(in_other.size()));
        // With no elements nothing is appended and used stays 0, although size is 4 for the count
        // word.
        if (!elems.empty()) {
            EXPECT_EQ(size, used);
        }

        // The record puts four bytes in front of the array, hence the larger buffer and limit.
        // Clearing 8 bytes covers those four and the array's count word.
        GuardedBuffer c(in_first.size() + 4);
        std::memset(c.data(), 0, 8);
        // Starts a new walk, this time over b; the old cursor still points into a.
        cursor = nullptr;
        for (size_t i = 0; i < elems.size(); ++i) {
            uint16_t type = 0, length = 0;
            const void *value = nullptr;
            ASSERT_EQ(TLV_RC_OK,
                      tlv_array_get_next_tlv(b.data(), &type, &length, &value, other, &cursor));
            ASSERT_EQ(TLV_RC_OK, tlv_array_optim_add_tlv(c.data(), static_cast<uint32_t>(size + 4),
                                                         type, length, value, first));
        }
        EXPECT_EQ(in_first, bytes_of(c.data() + 4, in_first.size()));
        // The offset counts from the start of the record, so an empty array gives 4 + 4 = 8 even
        // though no add has run.
        EXPECT_EQ(size + 4, tlv_array_optim_get_offset(c.data()));

        // A search in either array finds the first element of each type.
        for (const Elem &e : elems) {
            // Finds something each time, since e itself is in the list; for a repeated type it is
            // the earliest element, which may have another value than e.
            const auto want = std::find_if(elems.begin(), elems.end(),
                                           [&e](const Elem &x) { return x.type == e.type; });
            for (const GuardedBuffer *arr : {&a, &b}) {
                // Preset to a length that no element has (299 is the longest), so an output left
                // unwritten does not pass for a result.
                uint16_t length = 0xFFFF;
                const void *value = nullptr;
                ASSERT_EQ(TLV_RC_OK, tlv_array_find_tlv(arr->data(), static_cast<uint16_t>(e.type),
                                                        &length, &value,
                                                        arr == &a ? first : other));
                // Holds for empty values too: found with length 0 still has to give a position in
                // the array.
                ASSERT_NE(nullptr, value);
                EXPECT_EQ(want->value, bytes_of(value, length));
            }
        }
        EXPECT_TRUE(a.canaries_intact() && b.canaries_intact() && c.canaries_intact());
    }
}

// The same for the 32-bit array (added by walking, appended at a cursor,
// added at an offset) and for both aligned arrays.
TEST_F(Properties, WideAndAlignedArraysSurviveHostToNetworkAndBack) {
    Rng rng(0xFEEDu);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool net = rng.chance(50);
        const uint8_t first = net ? 1 : 0, other = net ? 0 : 1;

        // 32-bit packed.
        const std::vector<Elem> wide = random_elems(rng, true);
        const Bytes w_first = layout(wide, true, net, false);
        const Bytes w_other = layout(wide, true, !net, false);
        const uint32_t w_size = static_cast<uint32_t>(w_first.size());
        GuardedBuffer a(w_size);
        a.empty_array();
        for (const Elem &e : wide)
            ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv(a.data(), w_size, e.type,
                                                     static_cast<uint32_t>(e.value.size()),
                                                     e.value.data(), first));
        EXPECT_EQ(w_first, a.head(w_size));
        GuardedBuffer b(w_size);
        b.empty_array();
        void *pos = nullptr;
        uint32_t used = 0;
        const void *cursor = nullptr;
        for (size_t i = 0; i < wide.size(); ++i) {
            uint32_t type = 0, length = 0;
            const void *value = nullptr;
            ASSERT_EQ(TLV_RC_OK,
                      tlv32_array_get_next_tlv(a.data(), &type, &length, &value, first, &cursor));
            ASSERT_EQ(TLV_RC_OK, tlv32_array_append_tlv(b.data(), &pos, &used, w_size, type,
                                                        length, value, other));
        }
        EXPECT_EQ(w_other, b.head(w_size));
        if (!wide.empty()) {
            EXPECT_EQ(w_size, used);
        }
        GuardedBuffer c(w_size);
        c.empty_array();
        // This offset leaves out the count word, which is why the limit passed below is w_size - 4
        // and why the final offset is the same number. An array of 20 bytes ends at 16.
        uint32_t offset = 0;
        cursor = nullptr;
        for (size_t i = 0; i < wide.size(); ++i) {
            uint32_t type = 0, length = 0;
            const void *value = nullptr;
            ASSERT_EQ(TLV_RC_OK,
                      tlv32_array_get_next_tlv(b.data(), &type, &length, &value, other, &cursor));
            ASSERT_EQ(TLV_RC_OK, tlv32_array_add_tlv_with_offset(c.data(), w_size - 4, type,
                                                                 length, value, first, &offset));
        }
        EXPECT_EQ(w_first, c.head(w_size));
        EXPECT_EQ(static_cast<int32_t>(w_size - 4), tlv32_array_get_offset(c.data(), first));
        EXPECT_TRUE(a.canaries_intact() && b.canaries_intact() && c.canaries_intact());

        // 16-bit aligned: added by walking, appended at a cursor in the
        // other order, added again in the first.
        const std::vector<Elem> narrow = random_elems(rng, false);
        // The padding is modelled as the buffer's fill, because the library leaves those bytes
        // unwritten.
        const Bytes n_first = layout(narrow, false, net, true, GuardedBuffer::kFill);
        const Bytes n_other = layout(narrow, false, !net, true, GuardedBuffer::kFill);
        const int32_t n_size = static_cast<int32_t>(n_first.size());
        GuardedBuffer d(n_first.size());
        d.empty_array();
        for (const Elem &e : narrow)
            ASSERT_EQ(TLV_RC_OK,
                      tlv_aligned_array_add_tlv(d.data(), n_size, static_cast<uint16_t>(e.type),
                                                static_cast<uint16_t>(e.value.size()),
                                                e.value.data(), first));
        EXPECT_EQ(n_first, d.head(n_first.size()));
        GuardedBuffer e16(n_first.size());
        e16.empty_array();
        void *at = nullptr;
        int32_t in_use = 0;
        // The walk copies all elements out of d before the first append, so the loop works on a
        // list of its own.
        for (const Elem &x : walk_aligned<uint16_t>(d.data(), narrow.size(), net,
                                                    tlv_aligned_array_get_next_tlv))
            ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_append_tlv(
                                     e16.data(), &at, &in_use, n_size, static_cast<uint16_t>(x.type),
                                     static_cast<uint16_t>(x.value.size()), x.value.data(), other));
        EXPECT_EQ(n_other, e16.head(n_other.size()));
        if (!narrow.empty()) {
            // Includes the padding after the last value, because n_size is the padded size. With
            // no elements there was no append, and in_use is still 0.
            EXPECT_EQ(n_size, in_use);
        }
        GuardedBuffer f(n_first.size());
        f.empty_array();
        for (const Elem &x : walk_aligned<uint16_t>(e16.data(), narrow.size(), !net,
                                                    tlv_aligned_array_get_next_tlv))
            ASSERT_EQ(TLV_RC_OK,
                      tlv_aligned_array_add_tlv(f.data(), n_size, static_cast<uint16_t>(x.type),
                                                static_cast<uint16_t>(x.value.size()),
                                                x.value.data(), first));
        EXPECT_EQ(n_first, f.head(n_first.size()));
        for (const Elem &x : narrow) {
            uint16_t length = 0xFFFF;
            const void *value = nullptr;
            // Searches the array built in the other order, so the type and length fields have to
            // be read in that order to match.
            ASSERT_EQ(TLV_RC_OK, tlv_aligned_array_find_tlv(e16.data(), static_cast<uint16_t>(x.type),
                                                            &length, &value, other));
            const auto want = std::find_if(narrow.begin(), narrow.end(),
                                           [&x](const Elem &y) { return y.type == x.type; });
            ASSERT_NE(nullptr, value);
            EXPECT_EQ(want->value, bytes_of(value, length));
        }
        EXPECT_TRUE(d.canaries_intact() && e16.canaries_intact() && f.canaries_intact());

        // 32-bit aligned (normal form), rebuilt in the other order and back.
        const Bytes wa_first = layout(wide, true, net, true, GuardedBuffer::kFill);
        const Bytes wa_other = layout(wide, true, !net, true, GuardedBuffer::kFill);
        // The elements are those of the packed 32-bit part above, so only the padding sets the
        // expected arrays apart.
        const uint32_t wa_size = static_cast<uint32_t>(wa_first.size());
        GuardedBuffer g(wa_size);
        g.empty_array();
        for (const Elem &x : wide)
            ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(g.data(), wa_size, x.type,
                                                             static_cast<uint32_t>(x.value.size()),
                                                             x.value.data(), first));
        EXPECT_EQ(wa_first, g.head(wa_size));
        GuardedBuffer h(wa_size);
        h.empty_array();
        // Reads g in the first order and writes h in the other. The way back is done by reading h
        // in its own order and comparing the elements, without building a third array.
        for (const Elem &x : walk_aligned<uint32_t>(g.data(), wide.size(), net,
                                                    tlv32_aligned_array_get_next_tlv))
            ASSERT_EQ(TLV_RC_OK, tlv32_aligned_array_add_tlv(h.data(), wa_size, x.type,
                                                             static_cast<uint32_t>(x.value.size()),
                                                             x.value.data(), other));
        EXPECT_EQ(wa_other, h.head(wa_size));
        EXPECT_TRUE(same_elems(wide, walk_aligned<uint32_t>(h.data(), wide.size(), !net,
                                                            tlv32_aligned_array_get_next_tlv)));
        EXPECT_TRUE(g.canaries_intact() && h.canaries_intact());
    }
}

}  // namespace
}  // namespace test_properties
