// SPDX-License-Identifier: MIT
// The order in which a file's structures are declared: C needs the
// structure of a field held by value complete before the field.
#include <set>

#include "generate.hpp"

namespace tlv::tlvc {

namespace {

void visit(const schema::Message *m, const schema::SchemaFile &file,
           std::set<const schema::Message *> &done, std::vector<const schema::Message *> &out) {
    if (m->file != &file || !done.insert(m).second) return;
    for (const schema::Item &item : m->items) {
        if (item.is_group()) continue;
        const schema::Field &f = item.field();
        if (f.type.message != nullptr && f.repeat != schema::Repeat::variable)
            visit(f.type.message, file, done, out);
    }
    out.push_back(m);
}

}  // namespace

std::vector<const schema::Message *> declaration_order(const schema::SchemaFile &file) {
    std::set<const schema::Message *> done;
    std::vector<const schema::Message *> out;
    for (const auto &m : file.messages) visit(m.get(), file, done, out);
    return out;
}

void print_doc_comment(Printer &p, const std::vector<std::string> &lines) {
    if (lines.empty()) return;
    std::string text = "/**";
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Neither the end of the comment nor the start of another (-Wcomment).
        for (const char *mark : {"*/", "/*"})
            for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at))
                line.replace(at, 2, mark[0] == '*' ? "* /" : "/ *");
        text += (i == 0 ? " " : " * ") + line + (i + 1 < lines.size() ? "\n" : "");
    }
    p.raw(text + " */\n");
}

}  // namespace tlv::tlvc
