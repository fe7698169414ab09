// SPDX-License-Identifier: MIT
// The array primitives driven by a byte-coded sequence of operations
// against a reference model: after every operation the array must hold
// exactly the model's elements, pass its layout's check with the end where
// the model's elements end, and nothing may be written past the capacity.
#include <tlv/tlv.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// One element the array should hold. The value is a copy of its own, and type is kept as the
// layout stores it, cut to 16 bits where the layout is not wide.
struct Element {
    uint32_t type;
    std::vector<uint8_t> value;
};

// One layout behind a common face.
struct Ops {
    bool wide;
    uint32_t header;
    // Values are padded to a multiple of this; 1 means packed. It must be a power of two, since
    // element_size uses align - 1 as a mask.
    uint32_t align;
    uint64_t max_length;
    int32_t (*add)(void *, uint32_t, uint32_t, uint32_t, const void *, uint8_t);
    int32_t (*next)(const void *, uint32_t *, uint32_t *, const void **, uint8_t, const void **);
    int32_t (*check)(const void *, uint32_t, uint8_t, uint32_t *);
};

// The casts lose nothing here: capacity is at most 2051, lengths stop at 65535, and types above
// 0xFFFF are made only for the wide layouts.
int32_t add16(void *a, uint32_t cap, uint32_t t, uint32_t l, const void *v, uint8_t n) {
    return tlv_array_add_tlv(a, static_cast<int32_t>(cap), static_cast<uint16_t>(t),
                             static_cast<uint16_t>(l), v, n);
}
int32_t add16a(void *a, uint32_t cap, uint32_t t, uint32_t l, const void *v, uint8_t n) {
    return tlv_aligned_array_add_tlv(a, static_cast<int32_t>(cap), static_cast<uint16_t>(t),
                                     static_cast<uint16_t>(l), v, n);
}
// The 16-bit call writes through uint16_t pointers, so its results go to locals first and are
// widened for the common signature.
int32_t next16(const void *a, uint32_t *t, uint32_t *l, const void **v, uint8_t n, const void **c) {
    uint16_t t16, l16;
    const int32_t rc = tlv_array_get_next_tlv(a, &t16, &l16, v, n, c);
    *t = t16;
    *l = l16;
    return rc;
}
int32_t next16a(const void *a, uint32_t *t, uint32_t *l, const void **v, uint8_t n,
                const void **c) {
    uint16_t t16, l16;
    const int32_t rc = tlv_aligned_array_get_next_tlv(a, &t16, &l16, v, n, c);
    *t = t16;
    *l = l16;
    return rc;
}

// The order matters, as setup & 3 indexes this table and the switches below repeat the numbering.
// Each max_length is the largest for which header plus padded value fits the length's width: 4 +
// 65528 is 65532, while 65529 pads to 65532 and makes 65536, one more than 16 bits hold.
const Ops kLayouts[] = {
    {false, 4, 1, 65531, add16, next16, tlv_array_check},
    {true, 8, 1, UINT32_MAX - 8, tlv32_array_add_tlv, tlv32_array_get_next_tlv, tlv32_array_check},
    {false, 4, 4, 65528, add16a, next16a, tlv_aligned_array_check},
    {true, 8, 4, UINT32_MAX - 11, tlv32_aligned_array_add_tlv, tlv32_aligned_array_get_next_tlv,
     tlv32_aligned_array_check},
};

class Reader {
public:
    Reader(const uint8_t *d, size_t n) : d_(d), n_(n) {}
    bool empty() const { return at_ >= n_; }
    // Gives 0 once the input is used up, so an operation cut short still runs, with zeros for what
    // is left.
    uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }

private:
    const uint8_t *d_;
    size_t n_;
    size_t at_ = 0;
};

constexpr size_t kGuard = 64;
constexpr uint8_t kCanary = 0xC5;

// Holds the real buffer next to the model. For each operation the caller takes used() first, runs
// the library call, passes the status to expect when something was added, and then calls canaries
// and compare.
struct Harness {
    const Ops &ops;
    uint8_t net;
    uint32_t capacity;
    std::vector<uint8_t> buffer;  // capacity + guard
    std::vector<Element> model;
    void *cursor = nullptr;       // append state (the layouts that have append)
    uint32_t used32 = 0;
    int32_t used16 = 0;

    uint64_t element_size(uint64_t length) const {
        // With header 4 and align 4, length 5 gives 4 + ((5 + 3) & ~3) = 12; with align 1 the mask
        // changes nothing and it gives 9.
        return ops.header + ((length + ops.align - 1) & ~uint64_t{ops.align - 1});
    }
    uint64_t used() const {
        // An array without elements already takes 4 bytes, which is why the capacity is never
        // chosen below 4.
        uint64_t u = 4;
        for (const Element &e : model) u += element_size(e.value.size());
        return u;
    }
    void canaries() const {
        for (size_t i = capacity; i < buffer.size(); ++i) check(buffer[i] == kCanary);
    }
    // The model's verdict on adding `length` bytes, and the model update.
    void expect(int32_t rc, uint32_t type, const uint8_t *value, uint32_t length, uint64_t in_use) {
        // Padding counts against the capacity even for the last element: with 12 bytes in use and
        // a capacity of 21, length 5 fits packed (12 + 9) but not aligned (12 + 12).
        const bool fits = length <= ops.max_length && in_use + element_size(length) <= capacity;
        check(rc == (fits ? TLV_RC_OK : TLV_RC_ERROR));
        if (fits) {
            const uint32_t stored = ops.wide ? type : (type & 0xFFFF);
            model.push_back(Element{stored, std::vector<uint8_t>(value, value + length)});
            // Whatever added the element, the append state now continues
            // after it.
            const uint64_t now = in_use + element_size(length);
            // A walking add does not touch these fields, so without this a later append would
            // start at an old position and overwrite elements. After a refusal they stay as they
            // are.
            cursor = buffer.data() + now;
            used16 = static_cast<int32_t>(now);
            used32 = static_cast<uint32_t>(now);
        }
    }
    void compare() {
        uint32_t end = 0;
        // The check gets the whole capacity, not the bytes in use, so it has to find the end
        // itself. An equal end also rules out extra elements behind the ones walked below.
        check(ops.check(buffer.data(), capacity, net, &end) == TLV_RC_OK && end == used());
        const void *cursor_walk = nullptr;
        for (const Element &e : model) {
            uint32_t t, l;
            const void *v;
            check(ops.next(buffer.data(), &t, &l, &v, net, &cursor_walk) == TLV_RC_OK);
            check(t == e.type && l == e.value.size());
            // An empty value is not compared, because data() of an empty vector may be null and
            // memcmp needs valid pointers.
            check(l == 0 || std::memcmp(v, e.value.data(), l) == 0);
        }
    }
};

}  // namespace

// The first byte gives the layout (bits 0-1) and net (bit 2), the next two the capacity. Each
// operation then takes four bytes: op, two for the type, one for the length. In op, the low two
// bits pick the action, bits 0-2 the offset into the source, bit 6 a huge length and bit 7 a type
// above 16 bits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in(data, size);
    const uint8_t setup = in.byte();
    const Ops &ops = kLayouts[setup & 3];
    Harness h{ops, static_cast<uint8_t>((setup & 4) != 0 ? 1 : 0), 4u + in.u16() % 2048, {}, {}};
    // Filled with the canary first and then zeroed up to the capacity, so only the guard keeps
    // 0xC5. Zeroed bytes are an empty array in either byte order.
    h.buffer.assign(h.capacity + kGuard, kCanary);
    std::memset(h.buffer.data(), 0, h.capacity);
    static const std::vector<uint8_t> source = [] {
        // The furthest read is offset 7 plus length 65535, which is 65542 and within these 65552
        // bytes.
        std::vector<uint8_t> bytes(65536 + 16);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        return bytes;
    }();

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const uint8_t op = in.byte();
        const uint32_t type = in.u16() | (ops.wide && (op & 0x80) ? 0x10000u : 0u);
        // Mostly short values, sometimes ones the layout cannot hold.
        uint32_t length = in.byte();
        // Gives 65520 to 65535, on both sides of the 16-bit limits. None fits a capacity of at
        // most 2051, so the call must refuse; a size summed in 16 bits could wrap and seem to fit.
        if ((op & 0x40) != 0) length = 65520 + (length & 15);
        const uint8_t *value = source.data() + (op & 7);
        switch (op % 4) {
        case 0: {  // add by walking
            const uint64_t before = h.used();
            h.expect(ops.add(h.buffer.data(), h.capacity, type, length, value, h.net), type, value,
                     length, before);
            break;
        }
        case 1: {  // append at the cursor (the layouts with an append)
            const uint64_t before = h.used();
            int32_t rc;
            if (setup % 4 == 0)
                rc = tlv_array_append_tlv(h.buffer.data(), &h.cursor, &h.used16,
                                          static_cast<int32_t>(h.capacity), static_cast<uint16_t>(type),
                                          static_cast<uint16_t>(length), value, h.net);
            else if (setup % 4 == 1)
                rc = tlv32_array_append_tlv(h.buffer.data(), &h.cursor, &h.used32, h.capacity, type,
                                            length, value, h.net);
            else if (setup % 4 == 2)
                rc = tlv_aligned_array_append_tlv(h.buffer.data(), &h.cursor, &h.used16,
                                                  static_cast<int32_t>(h.capacity),
                                                  static_cast<uint16_t>(type),
                                                  static_cast<uint16_t>(length), value, h.net);
            else
                rc = ops.add(h.buffer.data(), h.capacity, type, length, value, h.net);
            if (!ops.wide) length &= 0xFFFF;
            h.expect(rc, type, value, length, before);
            break;
        }
        case 2: {  // search (16-bit layouts) or the first element (32-bit)
            // The wide layouts skip this block, so for them the step only runs the checks after
            // the switch.
            if (!ops.wide) {
                uint16_t found_len;
                const void *found;
                const auto find = setup % 4 == 0 ? tlv_array_find_tlv : tlv_aligned_array_find_tlv;
                check(find(h.buffer.data(), static_cast<uint16_t>(type), &found_len, &found, h.net) ==
                      TLV_RC_OK);
                const Element *want = nullptr;
                // Types may repeat, and the search must return the first match, so the model is
                // scanned from the front and stops there.
                for (const Element &e : h.model)
                    if (e.type == (type & 0xFFFF)) {
                        want = &e;
                        break;
                    }
                check((want == nullptr) == (found == nullptr));
                if (want != nullptr) check(found_len == want->value.size());
            }
            break;
        }
        default: {  // repack to the other form and back
            const uint64_t n = h.model.size();
            // Aligning adds at most 3 bytes per element, hence 3 * n. Both buffers start zeroed
            // like the array itself, so padding that is skipped compares equal in the memcmp
            // below.
            std::vector<uint8_t> other(h.capacity + 3 * n + 8, 0), back(h.capacity + 8, 0);
            const uint8_t *a = h.buffer.data();
            int32_t rc1, rc2;
            switch (setup & 3) {
            case 0:
                rc1 = tlv_convert_aligned(other.data(), static_cast<int32_t>(other.size()), a, h.net);
                rc2 = tlv_convert_unaligned(back.data(), static_cast<int32_t>(back.size()), other.data(), h.net);
                break;
            case 1:
                rc1 = tlv32_convert_aligned(other.data(), static_cast<uint32_t>(other.size()), a, h.net);
                rc2 = tlv32_convert_unaligned(back.data(), static_cast<uint32_t>(back.size()), other.data(), h.net);
                break;
            case 2:
                rc1 = tlv_convert_unaligned(other.data(), static_cast<int32_t>(other.size()), a, h.net);
                rc2 = tlv_convert_aligned(back.data(), static_cast<int32_t>(back.size()), other.data(), h.net);
                break;
            default:
                rc1 = tlv32_convert_unaligned(other.data(), static_cast<uint32_t>(other.size()), a, h.net);
                rc2 = tlv32_convert_aligned(back.data(), static_cast<uint32_t>(back.size()), other.data(), h.net);
                break;
            }
            check(rc1 == TLV_RC_OK && rc2 == TLV_RC_OK);
            // Padding is never written, so the round trip restores every
            // byte in use.
            check(std::memcmp(back.data(), a, static_cast<size_t>(h.used())) == 0);
            break;
        }
        }
        // Both run after searches and repacks too, which must leave the array as it was.
        h.canaries();
        h.compare();
    }
    return 0;
}
