// SPDX-License-Identifier: MIT
// A recursive structure for the nesting tests: a chain of nodes, each
// followed in memory by the next one, described by one table that names
// itself as the sub-table of its trailing element.  A chain of depth d has
// d + 1 nodes: the first in the caller's array, node k in the array nested
// k levels below it.  The wire bytes are built here by hand, in network
// order, for the 16-bit and the 32-bit layout.
#pragma once

#include <tlv/template.h>

#include <vector>

#include "buffer.hpp"
#include "wire.hpp"

namespace tlvtest {

struct ChainNode {
    uint32_t id;
    uint32_t more;  // 1 when the next node follows, else 0
};

inline int32_t chain_more(void *node) { return static_cast<int32_t>(static_cast<ChainNode *>(node)->more); }
// A count that never ends the chain.
inline int32_t chain_forever(void *) { return 1; }

// Types of the chain table's entries.
constexpr uint16_t kChainId = 1, kChainMore = 2, kChainNext = 3;

TLVU_TABLE_TYPE(chain_table_type, 3);

inline chain_table_type make_chain_table(tlvu_count_fn count, chain_table_type *self) {
    return chain_table_type{
        TLVU_HEADER(ChainNode, 0, nullptr),
        {TLVU_ENDIAN_FIELD(kChainId, ChainNode, id), TLVU_ENDIAN_FIELD(kChainMore, ChainNode, more),
         TLVU_TRAILING_NESTED(kChainNext, ChainNode, ChainNode, TLVU_TABLE_PTR(*self), count),
         TLVU_END}};
}

// The chain's table; its count comes from each node's `more`.
inline tlvu_template_table *chain_table() {
    static chain_table_type table = make_chain_table(chain_more, &table);
    return TLVU_TABLE_PTR(table);
}

// The same table with a count that never ends the chain.
inline tlvu_template_table *endless_chain_table() {
    static chain_table_type table = make_chain_table(chain_forever, &table);
    return TLVU_TABLE_PTR(table);
}

inline uint32_t chain_id(int level) { return 100u + static_cast<uint32_t>(level); }

// The nodes of a chain of `depth` levels, one after another.
inline std::vector<ChainNode> chain_nodes(int depth) {
    std::vector<ChainNode> nodes;
    for (int k = 0; k <= depth; ++k) nodes.push_back({chain_id(k), k < depth ? 1u : 0u});
    return nodes;
}

// The array that encodes the chain from `level` down to `depth`, each
// element written by element(type, value).
template <class Element>
Bytes chain_array(int depth, Element element, int level = 0) {
    const uint32_t more = level < depth ? 1u : 0u;
    Bytes out = concat({be32(level < depth ? 3u : 2u), element(kChainId, be32(chain_id(level))),
                        element(kChainMore, be32(more))});
    if (level < depth) {
        const Bytes next = element(kChainNext, chain_array(depth, element, level + 1));
        out.insert(out.end(), next.begin(), next.end());
    }
    return out;
}

// The chain in the 16-bit layout.
inline Bytes chain_array16(int depth) {
    return chain_array(depth, [](uint32_t type, const Bytes &value) {
        return tlv(static_cast<uint16_t>(type), value);
    });
}

// The same chain in the 32-bit layout (32-bit types and lengths).
inline Bytes chain_array32(int depth) {
    return chain_array(depth, [](uint32_t type, const Bytes &value) {
        return concat({be32(type), be32(static_cast<uint32_t>(value.size())), value});
    });
}

}  // namespace tlvtest
