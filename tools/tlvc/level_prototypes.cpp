// SPDX-License-Identifier: MIT
// The nesting levels of a message's codecs: external functions under the
// reserved prefix (internal_name), since the code generated for another
// schema calls them for the messages it imports, but declared by the
// generated sources only, never by the header the application includes.
// Their definitions are the encoder's and the decoder's, printed as every
// generated function is.
#include "generate.hpp"

namespace tlv::tlvc {

void print_level_prototypes(Printer &p, const MessagePlan &m) {
    p.print("/* Nesting levels of the codecs of $st$. */\n", {{"st", m.struct_name}});
    for (const Function *f : {&m.size_level, &m.encode_level, &m.nest, &m.grows_level, &m.size_pass_level,
                              &m.decode_level})
        p.raw(f->declaration());
    if (m.counts) p.raw(m.counts_level.declaration());
}

void print_definition(Printer &p, const Function &f, const std::function<void()> &body, const char *comment) {
    p.print("\n");
    if (comment != nullptr) p.print(comment);
    p.raw(f.definition());
    {
        Printer::Block block(p);
        body();
    }
    p.print("}\n");
}

}  // namespace tlv::tlvc
