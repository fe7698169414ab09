// SPDX-License-Identifier: MIT
#include "tlvdump_schema.hpp"

#include <cstdlib>
#include <string>

namespace fuzz {

namespace {

// Keeps a schema as text and parses it on the first request into one object that all later calls
// share. The loader receives the text from a callback, so no schema file has to exist.
const char kSchema[] =
    "message point { u16 x = 1; i32 y = 2; }\n"
    "message record {\n"
    "  u32 id = 1; u16 port = 2 [host]; i8 delta = 3; string[8] name = 4; bytes[4] cookie = 5;\n"
    "  point corners[2] = 6; group flags = 7 [host] { u8 flag; u32 mask; bytes[2] pair; }\n"
    "  f64 ratio = 8; f32 scale = 9; i64 low = 10; u64 high = 11;\n"
    "  bytes[2] blob = 12 [user(to_tlv, from_tlv, length)]; u16 hops[] = 13;\n"
    "}\n"
    "message node [host] { i32 value = 1; node children[] = 2; }\n";

}  // namespace

const tlvdump::RecordSchema &tlvdump_schema() {
    // The static's initializer runs once, even with concurrent first calls. The object is never
    // deleted, so the returned reference stays valid until the process ends.
    static const tlvdump::RecordSchema *loaded = [] {
        auto *schema = new tlvdump::RecordSchema;
        std::string error;
        const bool ok = tlvdump::load_record_schema("fuzz.tlv", "", false, schema, &error,
                                                    [](const std::string &, std::string *text) {
                                                        *text = kSchema;
                                                        // The requested name is ignored: any name would get
                                                        // the same text.
                                                        return true;
                                                    });
        if (!ok) std::abort();
        return schema;
    }();
    return *loaded;
}

}  // namespace fuzz
