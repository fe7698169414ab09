// SPDX-License-Identifier: MIT
// The nesting levels of a message's codecs: external functions under the
// reserved prefix (internal_name), since the code generated for another
// schema calls them for the messages it imports, but declared by the
// generated sources only, never by the header the application includes.
// Their definitions are the encoder's and the decoder's.
#include "generate.hpp"
#include "plan.hpp"

namespace tlv::tlvc {

std::string level_prototypes(const schema::Message &m) {
    const std::string st = struct_name(m);
    std::string out = "/* Nesting levels of the codecs of " + st + ". */\n";
    out += "int64_t " + internal_name(m, "size_level") + "(const " + st + " *s, int level, int *refused);\n";
    out += "int32_t " + internal_name(m, "encode_level") + "(const " + st +
           " *s, tlvc_out *o, int level, int *refused);\n";
    out += "int32_t " + internal_name(m, "nest") + "(tlvc_out *o, uint16_t type, const " + st +
           " *s, int level, int *refused);\n";
    out += "int " + internal_name(m, "grows_level") + "(const " + st + " *s, int level);\n";
    out += "int32_t " + internal_name(m, "size_pass_level") +
           "(const uint8_t *array, tlvc_limit limit, int level,\n        tlvc_decode_call *call, int32_t *size);\n";
    out += "int32_t " + internal_name(m, "decode_level") +
           "(void **p, const uint8_t *array, tlvc_limit limit, int level,\n"
           "        tlvc_decode_call *call, int64_t capacity, int32_t *size, int zero_fill,\n"
           "        int32_t *counts);\n";
    if (has_count_members(m))
        out += "void " + internal_name(m, "counts_level") +
               "(" + st + " *s, const uint8_t *array, tlvc_limit limit, int level);\n";
    return out;
}

}  // namespace tlv::tlvc
