// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets, built with the library
// itself: encoded structures under the fuzz tables, arrays of each layout,
// and operation sequences.  Usage: fuzz_seeds DIR (creates DIR/<target>/).
#include <sys/stat.h>
#include <tlv/tlv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tables.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

void write(const std::string &dir, const std::string &name, const Bytes &bytes) {
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes with_mode(uint8_t mode, const uint8_t *array, size_t size) {
    Bytes b{mode};
    b.insert(b.end(), array, array + size);
    return b;
}

// A filled Outer with `extra` variable elements, encoded under a table.
Bytes encoded_outer(bool host_order, int32_t extra) {
    tlvu_template_table *table = fuzztables::outer_table(host_order);
    const size_t size = sizeof(fuzztables::Outer) + sizeof(uint32_t) * static_cast<size_t>(extra);
    Bytes storage(size, 0);
    auto *o = reinterpret_cast<fuzztables::Outer *>(storage.data());
    o->id = 0x01020304;
    o->stamp = 0x1122334455667788ull;
    std::memcpy(o->raw, "rawraw", 6);
    for (int i = 0; i < 4; ++i) o->fixed[i] = static_cast<uint16_t>(i + 1);
    o->group_head = 9;
    o->group_word = 0xA0B0C0D0;
    o->group_half = 0x0E0F;
    o->inner = {7, 8, {1, 2, 3, 4, 5}};
    o->inners[0] = {1, 2, {9}};
    o->inners[1] = {3, 4, {8}};
    std::strcpy(o->name, "seed");
    o->checksum = 0xCAFEF00D;
    o->plain_head = 1;
    o->plain_member = 2;
    for (int32_t i = 0; i < extra; ++i) o->var[i] = static_cast<uint32_t>(100 + i);
    // The variable array's count comes from the table's decode counter.
    reinterpret_cast<tlvu_template_entry *>(table + 1)[13].cur_idx = extra;
    void *buf = nullptr;
    int32_t len = 0, used = 0;
    if (tlvu_table_convert_struct_to_tlv(&buf, &len, table, o, 0, &used, 0) != TLV_RC_OK) return {};
    Bytes out(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + used);
    tlvu_free(buf, static_cast<uint32_t>(len));
    return out;
}

// A chain of nodes (id, more, then the next node nested) `depth` levels
// deep, as a network-order 16-bit array.
Bytes chain(int depth) {
    Bytes next = depth > 0 ? chain(depth - 1) : Bytes{};
    Bytes a(32 + next.size(), 0);
    const int32_t capacity = static_cast<int32_t>(a.size());
    const uint8_t id[4] = {0, 0, 0, static_cast<uint8_t>(depth)};
    const uint8_t more[4] = {0, 0, 0, static_cast<uint8_t>(depth > 0 ? 1 : 0)};
    tlv_array_add_tlv(a.data(), capacity, 1, 4, id, 1);
    tlv_array_add_tlv(a.data(), capacity, 2, 4, more, 1);
    if (depth > 0)
        tlv_array_add_tlv(a.data(), capacity, 3, static_cast<uint16_t>(next.size()), next.data(), 1);
    a.resize(static_cast<size_t>(tlv_array_size_get(a.data(), 1)));
    return a;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    mkdir(root.c_str(), 0755);

    for (int host = 0; host < 2; ++host) {
        for (int32_t extra : {0, 3}) {
            const Bytes a = encoded_outer(host != 0, extra);
            const std::string name = "outer_" + std::to_string(host) + "_" + std::to_string(extra);
            for (uint8_t mode : {0, 2, 4, 6}) {
                const Bytes seed = with_mode(static_cast<uint8_t>(mode | host), a.data(), a.size());
                write(root + "/fuzz_decode", name + "_m" + std::to_string(mode), seed);
            }
            write(root + "/fuzz_field_access", name, with_mode(static_cast<uint8_t>(host), a.data(), a.size()));
        }
    }

    // Arrays of each layout for the validator, built with the primitives.
    const uint8_t layouts[] = {0, 1, 2, 3};
    for (uint8_t layout : layouts) {
        for (uint8_t net : {0, 1}) {
            Bytes a(128, 0);
            for (uint32_t t = 1; t <= 3; ++t) {
                const uint8_t value[5] = {1, 2, 3, 4, 5};
                switch (layout) {
                case 0: tlv_array_add_tlv(a.data(), 128, static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), value, net); break;
                case 1: tlv32_array_add_tlv(a.data(), 128, t * 70000, t + 1, value, net); break;
                case 2: tlv_aligned_array_add_tlv(a.data(), 128, static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1), value, net); break;
                default: tlv32_aligned_array_add_tlv(a.data(), 128, t, t + 1, value, net); break;
                }
            }
            const int32_t size = layout == 0   ? tlv_array_size_get(a.data(), net)
                                 : layout == 1 ? tlv32_array_size_get(a.data(), net)
                                 : layout == 2 ? tlv_aligned_array_size_get(a.data(), net)
                                               : tlv32_aligned_array_size_get(a.data(), net);
            const uint8_t mode = static_cast<uint8_t>(layout | (net ? 0 : 4));
            write(root + "/fuzz_tlvdump", "layout" + std::to_string(layout) + "_net" + std::to_string(net),
                  with_mode(mode, a.data(), static_cast<size_t>(size)));
            write(root + "/fuzz_checks", "layout" + std::to_string(layout) + "_net" + std::to_string(net),
                  with_mode(static_cast<uint8_t>(layout | (net ? 8 : 0)), a.data(), static_cast<size_t>(size)));
        }
    }
    // Records of tlvdump_schema.hpp: a "record" with a field of every kind
    // (network order) and a "node" tree (host order, as this x86 host keeps
    // it); bit 4 of the mode reads the array as a node.
    {
        const std::pair<uint8_t, const char *> records[] = {
            {0, "0000000f0001000400000007002a0001ab00020002500000030001fe0004000361226200050004deadbeef0006001200"
                "00000200010002000100020004fffffffe0007000701ff0000000102000800083ff8000000000000000900043e800000"
                "000a00088000000000000000000b00080020000000000001000c0001ab000d00020003000d00020004"},
            {4 | 16, "03000000010004000100000002000c0001000000010004000200000002001c0002000000010004000300000002000c"
                     "00010000000100040004000000"},
        };
        int record_number = 0;
        for (const auto &r : records) {
            Bytes a;
            for (const char *h = r.second; h[0] != '\0' && h[1] != '\0'; h += 2)
                a.push_back(static_cast<uint8_t>(std::stoi(std::string(h, 2), nullptr, 16)));
            write(root + "/fuzz_tlvdump", "schema_record" + std::to_string(record_number++),
                  with_mode(r.first, a.data(), a.size()));
        }
    }
    // The 32-bit aligned array in its legacy form (network order).
    {
        Bytes a(128, 0);
        tlv32_aligned_set_legacy_mode(1);
        for (uint32_t t = 1; t <= 3; ++t) tlv32_aligned_array_add_tlv(a.data(), 128, t, t + 1, "12345", 1);
        const int32_t size = tlv32_aligned_array_size_get(a.data(), 1);
        tlv32_aligned_set_legacy_mode(0);
        write(root + "/fuzz_checks", "legacy", with_mode(4 | 8, a.data(), static_cast<size_t>(size)));
    }

    // JSON documents for --from-json, after the byte that says whether a
    // format is forced (8) and which (layout in bits 0-1, host order 4).
    const std::pair<uint8_t, std::string> documents[] = {
        {0, R"({"elements":[{"type":1,"value":"7f"},{"type":2,"length":2,"value":"1234"}]})"},
        {0, R"({"layout":"16a","byte_order":"host","count":2,"elements":[{"type":3,"array":{"layout":"16",)"
            R"("elements":[{"type":1,"value":"00"}]}},{"type":4,"value":"0102","padding":"aa00"}]})"},
        {0, R"({"layout":"32a","legacy":true,"elements":[{"type":1,"value":"7f","filler":"00010203"}]})"},
        {8 | 4 | 1, R"({"layout":"16","elements":[{"index":0,"offset":4,"type":70000,"value":""}]})"},
        // The named form (16): a field of every kind, and a recursive message.
        {16, R"({"@message":"record","id":7,"port":80,"delta":-2,"name":"a\"b","cookie":"deadbeef",)"
             R"("corners":[{"x":1,"y":-2}],"flags":{"flag":1,"mask":255,"pair":"0102"},"ratio":1.5,)"
             R"("scale":0.25,"low":"-9223372036854775808","high":"9007199254740993","blob":"ab","hops":[3,4],)"
             R"("@raw":[{"index":1,"type":42,"value":"ab","note":"x"}]})"},
        {16 | 8 | 2, R"({"@message":"node","value":1,"children":[{"value":2,"children":[]}]})"},
    };
    int document_number = 0;
    for (const auto &d : documents) {
        const Bytes text(d.second.begin(), d.second.end());
        write(root + "/fuzz_from_json", "document" + std::to_string(document_number++), with_mode(d.first, text.data(), text.size()));
    }

    // Operation sequences: setup byte, capacity, then op/type/length triples.
    for (uint8_t setup = 0; setup < 8; ++setup) {
        Bytes ops = {setup, 0x01, 0x00};
        for (uint8_t op = 0; op < 12; ++op) {
            ops.push_back(op);
            ops.push_back(0);
            ops.push_back(static_cast<uint8_t>(op + 1));
            ops.push_back(static_cast<uint8_t>(op * 3));
        }
        write(root + "/fuzz_arrays", "ops" + std::to_string(setup), ops);
    }
    // fuzz_table_check: the words of a recursive chain table (an id, a
    // count, a variable array of nested nodes under the table itself), an
    // empty second table, then chains within and beyond the nesting limit.
    {
        const Bytes tables = {8, 0, 3,                     // struct_size 8, network order, 3 entries
                              0, 6, 4, 1, 4, 0, 0xFF,      // type 1, 4 bytes at 0, endian
                              1, 6, 8, 1, 4, 0, 0xFF,      // type 2, 4 bytes at 4, endian
                              2, 10, 12, 4, 4, 1, 0xFF,    // type 3, 8-byte nodes at 8, itself
                              0, 0, 0};                    // the second table: empty
        for (int depth : {0, 3, TLVU_MAX_NESTING, TLVU_MAX_NESTING + 1}) {
            Bytes seed = tables;
            const Bytes a = chain(depth);
            seed.insert(seed.end(), a.begin(), a.end());
            write(root + "/fuzz_table_check", "chain" + std::to_string(depth), seed);
        }
    }
    return 0;
}
