// SPDX-License-Identifier: MIT
// The plan of a schema file: the one form the C generators print from,
// built once per file.  For each message its table entries in table order
// (what kind of entry each is, its TLV type, its flags, the C member it
// maps; one item of the schema is one entry, a group its head and one
// entry per further member), the facts known at generation time (sizes,
// growth, nesting), every name the output declares for it and the
// signature of every function, which its prototype and its definition
// share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../schema/generated_names.hpp"
#include "../schema/model.hpp"
#include "../schema/encoded_size.hpp"

namespace tlv::tlvc {

using schema::Field;
using schema::Group;
using schema::Message;

enum class EntryKind {
    plain,        // scalar or bytes[N]
    string,       // string[N]
    user,         // user-defined value
    nested,       // a message
    group_head,   // a group's first member (the group's TLV)
    group_member  // a further member, which travels in its head's TLV
};

struct Entry {
    int index = 0;
    EntryKind kind = EntryKind::plain;
    schema::Repeat repeat = schema::Repeat::one;
    unsigned type = 0;
    bool endian = false;       // the value travels in network order
    const Field *field = nullptr;  // the field, or the group member
    const Group *group = nullptr;  // for group entries
    std::string member;        // the C member: "id", "flags.mask"
    // Filled by plan_file:
    int array_slot = -1;       // its place among the message's array entries
    // Goes through the table-driven core: a single plain value of a large
    // message, where code of its own per value would make the output grow
    // faster than the schema.
    bool by_table = false;
    schema::ArrayNames names;  // an array's helpers
    bool count_padded = false; // a fixed array's count member has a padding member before it

    bool trailing() const {  // a variable array of messages, after the structure
        return kind == EntryKind::nested && repeat == schema::Repeat::variable;
    }
    bool array() const { return repeat != schema::Repeat::one; }
    const Message *message() const { return field->type.message; }
};

// The entries of a message in table order (the generators read them from
// its MessagePlan, where they are filled further).
std::vector<Entry> plan(const Message &m);

// The bytes of one element's value when the schema fixes them (a scalar,
// bytes[N], a group): none for strings, user-defined values and messages.
std::optional<uint64_t> value_bytes(const Entry &e);

// The generated names.
std::string struct_name(const Message &m);  // "struct route"
std::string table_name(const Message &m);   // "route_table"
std::string count_member(const Entry &e);   // "items_count"
// A function of one nesting level of the codecs, which the code of other
// schemas calls for the messages they hold: "tlvc_route_size_level".  It
// carries the prefix the checker refuses for schema names, and only the
// generated sources declare it.
std::string internal_name(const Message &m, const char *step);

// A generated function: its prototype and its definition print the same
// signature, line breaks included.
struct Function {
    std::string returns;  // "int32_t", "static inline int32_t"
    std::string name;
    std::string params;   // between the parentheses

    std::string declaration() const { return signature() + ";\n"; }
    std::string definition() const { return signature() + " {\n"; }
    std::string signature() const {
        return returns + (!returns.empty() && returns.back() == '*' ? "" : " ") + name + "(" + params + ")";
    }
};

struct MessagePlan {
    const Message *message = nullptr;
    std::vector<Entry> entries;
    std::vector<const Entry *> item_entries;  // the entry of each item (a group's head), in item order

    // Names.
    std::string c_name;          // "route" (with the package's prefix)
    std::string upper;           // "ROUTE"
    std::string struct_name;     // "struct route"
    std::string table_name;      // "route_table"
    std::string by_type_name;    // "route_by_type_"
    schema::MessageNames names;  // of its table, functions and helpers
    std::string step_names;      // "tlvc_route_names": the steps of a decode report

    // Facts known now.
    schema::EncodedSize encoded;         // the bounds of its encodings
    // Every encoding's bytes, count word included, when they are fixed: no
    // strings, user-defined values or arrays, here or in what it holds.
    std::optional<uint64_t> fixed_size;
    uint64_t fixed_elements = 0;         // the elements of its own level then
    bool network = true;                 // its arrays travel in network order
    // Whether the encoder may write it directly after one capacity test:
    // plain values and groups (arrays too), and messages of fixed size of
    // the same file.
    bool direct = false;
    bool grows = false;                  // a decode can make it larger than its sizeof
    // Whether it has count members, itself or in the structures it holds:
    // then the C++ binding fills them after an engine decode.
    bool counts = false;
    bool specialised = false;            // a store step per mode of the call
    // Whether some entries go through the table-driven core (Entry::by_table);
    // whether their index by type maps each type up to the largest directly
    // to its entry (the types lie close together), rather than listing the
    // entries by type for a binary search; and the index's length.
    bool table_driven = false;
    bool by_type_direct = false;
    size_t by_type_length = 0;
    int depth = 0;                       // the levels below it that its by-value members add
    uint64_t trailing_alignment = 0;     // Layouts::trailing_alignment
    int array_entries = 0;               // entries that are arrays

    // The nesting levels of its codecs (declared by the generated sources
    // only), the calls of the header, and the static steps of the source.
    Function size_level, encode_level, nest, grows_level, size_pass_level, decode_level, counts_level;
    Function encoded_size, encode, encode_alloc, decoded_size, decode, decode_alloc, decode_alloc_bounded,
        decode_report, decode_alloc_report, fill_counts;
    Function store, write, decode_into, decode_owned;
};

struct FilePlan {
    const schema::SchemaFile *file = nullptr;
    std::vector<const MessagePlan *> messages;  // the file's, each after those it holds by value
    std::vector<const MessagePlan *> imported;  // messages of other files that they hold

    // The plan of a message of the file or of one that it reaches.
    const MessagePlan &of(const Message &m) const { return *plans.at(&m); }

    std::map<const Message *, std::unique_ptr<MessagePlan>> plans;
};

FilePlan plan_file(const schema::SchemaFile &file);

}  // namespace tlv::tlvc
