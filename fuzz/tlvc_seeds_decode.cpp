// SPDX-License-Identifier: MIT
// Seeds of fuzz_tlvc_decode: the mode byte, then arrays that the compiled
// encoders wrote for a few structures of each message, and a tree.
#include <cstring>

#include "tlvc_seeds.hpp"
#include "tlvc_subjects.hpp"

namespace tlvc_seeds {

namespace {

// Returns only the `used` bytes the encoder wrote, while the release takes `len`, the size of the
// allocation. A refused structure gives an empty vector, so add() then stores seeds of a lone mode
// byte, which tlvc_differential::decode returns from without decoding.
template <class T>
std::vector<uint8_t> encoded(const T *s, int32_t (*encode)(const T *, void **, int32_t *, int32_t *)) {
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    std::vector<uint8_t> out;
    if (encode(s, &buf, &len, &used) != TLV_RC_OK) return out;
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    out.assign(b, b + used);
    tlvu_free(buf, static_cast<uint32_t>(len));
    return out;
}

// Adds the array once for each combination of the two call flags. Bits 0 and 1 hold the flags and
// the bits above them the message: message 2 with flags 3 gives 11, a node decoded strictly with
// unknown types reported.
void add(std::vector<std::vector<uint8_t>> &seeds, uint8_t message, const std::vector<uint8_t> &array) {
    for (uint8_t flags = 0; flags < 4; ++flags) {
        std::vector<uint8_t> s;
        s.push_back(static_cast<uint8_t>(message << 2 | flags));
        s.insert(s.end(), array.begin(), array.end());
        seeds.push_back(s);
    }
}

// A chain of `depth` nodes in host order.
std::vector<uint8_t> chain(size_t depth) {
    std::vector<node> nodes(depth);
    for (size_t i = 0; i < depth; ++i) {
        nodes[i].value = static_cast<int32_t>(i * 7 + 1);
        // A node's children start in the next slot, so a count of 1 links each node to its
        // successor and the last, with 0, ends the chain.
        nodes[i].children_count = i + 1 < depth ? 1 : 0;
    }
    return encoded(nodes.data(), node_encode_alloc);
}

// Appends one entry in host order: type, length, value. The length leaves out the four header
// bytes and must fit 16 bits.
void put(std::vector<uint8_t> &a, uint16_t type, const std::vector<uint8_t> &value) {
    const uint16_t length = static_cast<uint16_t>(value.size());
    const uint8_t *t = reinterpret_cast<const uint8_t *>(&type), *l = reinterpret_cast<const uint8_t *>(&length);
    a.insert(a.end(), t, t + 2);
    a.insert(a.end(), l, l + 2);
    a.insert(a.end(), value.begin(), value.end());
}

}  // namespace

std::vector<std::vector<uint8_t>> inputs() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> block(sizeof(record) + 5 * sizeof(uint32_t));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
    record *r = reinterpret_cast<record *>(block.data());
    std::memcpy(r->name, "route", 6);
    std::memcpy(r->tags[0], "ab", 3);
    // Keeps clear of 0xed to 0xef, for which the blob callbacks fail or disagree about the length.
    r->blob[0] = 1;
    for (int32_t items = 0; items <= 5; items += 5) {
        r->items_count = items;
        add(seeds, 0, encoded(r, record_encode_alloc));
    }
    std::vector<uint8_t> hblock(sizeof(hostrec) + 4 * 4);
    for (size_t i = 0; i < hblock.size(); ++i) hblock[i] = static_cast<uint8_t>(i * 13 + 5);
    hostrec *h = reinterpret_cast<hostrec *>(hblock.data());
    h->words_count = 3;
    // Three four-byte words; the literal's own terminator is the twelfth byte.
    std::memcpy(hostrec_words_at(h, 0), "abc\0de\0\0fgh", 12);
    add(seeds, 1, encoded(h, hostrec_encode_alloc));
    add(seeds, 2, chain(1));
    add(seeds, 2, chain(3));
    add(seeds, 2, chain(66));
    // A tree: the first of two children has a child of its own.
    const uint32_t three = 3;
    // Built by hand because in consecutive slots the first child's child would also be the root's
    // second child. The leading word must match the number of put() calls.
    std::vector<uint8_t> tree(reinterpret_cast<const uint8_t *>(&three),
                              reinterpret_cast<const uint8_t *>(&three) + 4);
    put(tree, 1, {9, 0, 0, 0});
    put(tree, 2, chain(2));
    put(tree, 2, chain(1));
    add(seeds, 2, tree);
    // Zeroed room for two children behind the tree's root; their zero counts make them leaves.
    std::vector<uint8_t> wblock(sizeof(wrapper) + 2 * sizeof(node), 0);
    wrapper *w = reinterpret_cast<wrapper *>(wblock.data());
    w->tag = 5;
    w->tree.children_count = 2;
    add(seeds, 3, encoded(w, wrapper_encode_alloc));
    return seeds;
}

}  // namespace tlvc_seeds
