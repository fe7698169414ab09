// SPDX-License-Identifier: MIT
// The names that tlvc's output declares for a message outside its
// structure: functions, the table and its type, the entries macro, the
// accessors and the file-scope helpers of NAME.tlv.c.  The checker refuses
// a schema in which two of them (or one of them and a callback) meet.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace tlv::schema {

// The names of a message's table, functions and file-scope helpers.
struct MessageNames {
    std::string table;                 // "route_table"
    std::string table_type;            // "route_table_type"
    std::string encoded_size, encode, encode_alloc, decoded_size, decode, decode_alloc,
        decode_alloc_bounded;          // "route_encode", ...
    std::string decode_report, decode_alloc_report;  // with a decode report
    std::string store;                 // "route_store_": the decoder's store step (static)
    std::string decode_into, decode_owned;  // the decodes the calls share (static)
    std::string fill_counts;           // "route_fill_counts"
    std::string tlv_table, codec;      // the C++ bindings: "route_tlv_table", "route_codec"
    std::string write;                 // "route_write_": the direct writer (static)
    std::string by_type;               // "route_by_type_": a large message's index by type

    // All of them, in the order above.
    std::vector<std::string> all() const;
};
MessageNames message_names(const Message &m);

// Each name a message brings to file scope: the structure tag first.  The
// count filler's names are reserved for every message, also for those
// without count members, which have none.
std::vector<std::string> generated_names(const Message &m);

// The helpers of an array `f` of the message: of a variable array the
// accessors of its elements, the count function of its table entry, the
// alignment check of the elements and the message's size helper; of a
// fixed array the check that its count member lies directly before it.
struct ArrayNames {
    std::string at;               // "route_hops_at"
    std::string at_const;         // "route_hops_at_const"
    std::string of;               // "route_hops_of" (an array of messages)
    std::string count_fn;         // "route_hops_count_fn"
    std::string alignment_check;  // "route_hops_alignment_check"
    std::string count_check;      // "route_samples_count_check" (a fixed array)
    std::string struct_size;      // "route_struct_size"
};
ArrayNames array_names(const Message &m, const Field &f);

// The macro with the number of the message's table entries: "ROUTE_ENTRIES".
std::string entries_macro(const Message &m);

// The macros of the message's sizes: every encoding's size, where all have
// one ("ROUTE_ENCODED_SIZE"), and the largest, where it is bounded
// ("ROUTE_MAX_ENCODED_SIZE").  Reserved for every message.
std::string encoded_size_macro(const Message &m);
std::string max_encoded_size_macro(const Message &m);

// The macros of a field or group `name` of the message: its TLV type
// ("ROUTE_ID_TYPE") and its slot among the counts of a decode
// ("ROUTE_ID_INDEX").
std::string type_macro(const Message &m, const std::string &name);
std::string index_macro(const Message &m, const std::string &name);

// Every macro the output defines for the message, each once (fields whose
// names differ only in case give the same macros: the checker refuses
// them).
std::vector<std::string> generated_macros(const Message &m);

}  // namespace tlv::schema
