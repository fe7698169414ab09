// SPDX-License-Identifier: MIT
// NAME_tlv.py: per message a dataclass with its fields typed (a group: a
// dataclass of its members), encode() and decode(); per message it reaches
// (its own and the imported ones it holds) a descriptor of how each field
// travels, which the codec core reads.  Imported messages keep the classes
// of their own modules, but are coded here, so that one module's
// DecodeError and EncodeError cover a whole record.
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "../schema/wire.hpp"
#include "plan.hpp"
#include "printer.hpp"
#include "python.hpp"

namespace tlv::tlvc {

using schema::Repeat;
using schema::Scalar;
using schema::SchemaFile;
using schema::TypeRef;

namespace {

// Python's keywords and the builtins (a module-level class of one of these
// names would hide it from the codec core).
const char *const kPythonNames[] = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try",
    "while", "with", "yield", "ArithmeticError", "AssertionError", "AttributeError",
    "BaseException", "BaseExceptionGroup", "BlockingIOError", "BrokenPipeError", "BufferError",
    "BytesWarning", "ChildProcessError", "ConnectionAbortedError", "ConnectionError",
    "ConnectionRefusedError", "ConnectionResetError", "DeprecationWarning", "EOFError",
    "Ellipsis", "EncodingWarning", "EnvironmentError", "Exception", "ExceptionGroup",
    "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning",
    "GeneratorExit", "IOError", "ImportError", "ImportWarning", "IndentationError", "IndexError",
    "InterruptedError", "IsADirectoryError", "KeyError", "KeyboardInterrupt", "LookupError",
    "MemoryError", "ModuleNotFoundError", "NameError", "NotADirectoryError", "NotImplemented",
    "NotImplementedError", "OSError", "OverflowError", "PendingDeprecationWarning",
    "PermissionError", "ProcessLookupError", "RecursionError", "ReferenceError",
    "ResourceWarning", "RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration",
    "SyntaxError", "SyntaxWarning", "SystemError", "SystemExit", "TabError", "TimeoutError",
    "TypeError", "UnboundLocalError", "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError",
    "UnicodeTranslateError", "UnicodeWarning", "UserWarning", "ValueError", "Warning",
    "ZeroDivisionError", "abs", "aiter", "all", "anext", "any", "ascii", "bin", "bool",
    "breakpoint", "bytearray", "bytes", "callable", "chr", "classmethod", "compile", "complex",
    "copyright", "credits", "delattr", "dict", "dir", "divmod", "enumerate", "eval", "exec", "exit",
    "filter", "float", "format", "frozenset", "getattr", "globals", "hasattr", "hash", "help", "hex",
    "id", "input", "int", "isinstance", "issubclass", "iter", "len", "license", "list", "locals",
    "map", "max", "memoryview", "min", "next", "object", "oct", "open", "ord", "pow", "print",
    "property", "quit", "range", "repr", "reversed", "round", "set", "setattr", "slice", "sorted",
    "staticmethod", "str", "sum", "super", "tuple", "type", "vars", "zip",
    // the module's own public names
    "DecodeError", "EncodeError", "HOST_BYTEORDER", "MAX_NESTING", "MAX_VALUE", "MESSAGES",
};

// Keywords, and the methods of every message class.
const char *const kAttributeNames[] = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
    "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try",
    "while", "with", "yield", "encode", "decode",
};

bool listed(const std::string &name, const char *const *begin, const char *const *end) {
    for (const char *const *p = begin; p != end; ++p)
        if (name == *p) return true;
    return false;
}

// The codec core's names start with "_tlvc"; a schema name that does too
// gets an "x" before it.
std::string outside_core(const std::string &name) {
    return name.compare(0, 5, "_tlvc") == 0 ? "x" + name : name;
}

// Which file's messages are reached, and the names of their classes and
// attributes: the schema's names, with "_" appended to one that Python
// or the module already uses.
class Names {
public:
    explicit Names(const SchemaFile &file) : file_(file) {
        for (const auto &m : file.messages) reach(m.get());
        std::set<std::string> taken;
        for (const SchemaFile *f : imported_) taken.insert(python_module(*f));
        for (const auto &m : file.messages) classes_[m.get()] = unique(outside_core(m->name), taken);
        for (const auto &m : file.messages)
            for (const schema::Item &item : m->items)
                if (item.is_group())
                    groups_[&item.group()] = unique(outside_core(m->name + "_" + item.group().name), taken);
    }

    const std::vector<const schema::Message *> &reached() const { return reached_; }
    const std::vector<const SchemaFile *> &imported() const { return imported_; }

    // The class of a message of this file, or of an imported one as its
    // module names it.
    std::string class_of(const schema::Message &m) const {
        if (m.file == &file_) return classes_.at(&m);
        return python_module(*m.file) + "." + Names(*m.file).class_of(m);
    }
    std::string group_class(const schema::Message &m, const schema::Group &g) const {
        if (m.file == &file_) return groups_.at(&g);
        return python_module(*m.file) + "." + Names(*m.file).group_class(m, g);
    }
    std::string descriptor(const schema::Message &m) const { return "_tlvc_D_" + m.name; }

    static std::string attribute(const schema::Message &m, const std::string &field) {
        std::set<std::string> taken;
        for (const schema::Item &item : m.items) {
            const std::string &name = item.name();
            const std::string attr = member_attribute(name, taken);
            if (name == field) return attr;
        }
        return field;
    }
    // Python mangles names that start with "__" in a class: such a field
    // gets an "f" before.
    static std::string member_attribute(const std::string &name, std::set<std::string> &taken) {
        std::string attr = outside_core(name);
        if (attr.compare(0, 2, "__") == 0) attr = "f" + attr;
        while (listed(attr, std::begin(kAttributeNames), std::end(kAttributeNames)) ||
               taken.count(attr) != 0)
            attr += "_";
        taken.insert(attr);
        return attr;
    }

private:
    static std::string unique(std::string name, std::set<std::string> &taken) {
        while (listed(name, std::begin(kPythonNames), std::end(kPythonNames)) || taken.count(name) != 0)
            name += "_";
        taken.insert(name);
        return name;
    }

    void reach(const schema::Message *m) {
        if (m == nullptr || !seen_.insert(m).second) return;
        for (const schema::Item &item : m->items)
            if (!item.is_group()) reach(item.field().type.message);
        reached_.push_back(m);
        if (m->file != &file_ && m->file != nullptr) {
            bool known = false;
            for (const SchemaFile *f : imported_) known = known || f == m->file;
            if (!known) imported_.push_back(m->file);
        }
    }

    const SchemaFile &file_;
    std::set<const schema::Message *> seen_;
    std::vector<const schema::Message *> reached_;
    std::vector<const SchemaFile *> imported_;
    std::map<const schema::Message *, std::string> classes_;
    std::map<const schema::Group *, std::string> groups_;
};

char struct_code(Scalar s) {
    switch (s) {
    case Scalar::u8: return 'B';
    case Scalar::i8: return 'b';
    case Scalar::u16: return 'H';
    case Scalar::i16: return 'h';
    case Scalar::u32: return 'I';
    case Scalar::i32: return 'i';
    case Scalar::u64: return 'Q';
    case Scalar::i64: return 'q';
    case Scalar::f32: return 'f';
    case Scalar::f64: return 'd';
    }
    return 'B';
}


std::string schema_type(const Field &f) { return schema::type_name(f.type); }

// A docstring of doc lines (escaped), at the printer's indentation.
void print_docstring(Printer &p, const std::vector<std::string> &lines) {
    if (lines.empty()) return;
    std::string out = "\"\"\"";
    for (size_t i = 0; i < lines.size(); ++i) {
        for (char c : lines[i]) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        if (i + 1 < lines.size()) out += "\n";
    }
    p.raw(out + "\"\"\"\n");
}

void print_comment(Printer &p, const std::vector<std::string> &lines) {
    for (const std::string &line : lines) p.raw("#" + (line.empty() ? "" : " " + line) + "\n");
}

class PythonWriter {
public:
    explicit PythonWriter(const SchemaFile &file) : file_(file), names_(file) {}

    std::string run() {
        head();
        p_.print("\n\n");
        p_.raw(python_runtime());
        for (const auto &m : file_.messages) message_classes(*m);
        descriptors();
        p_.print("\n\nMESSAGES = {");
        for (const auto &m : file_.messages)
            p_.print(&m == &file_.messages.front() ? "\"$name$\": $class$" : ", \"$name$\": $class$",
                     {{"name", m->name}, {"class", names_.class_of(*m)}});
        p_.print("}\n\"\"\"The messages of $stem$.tlv by their schema names.\"\"\"\n", {{"stem", file_.stem}});
        return p_.text();
    }

private:
    void head() {
        p_.print("# SPDX-License-Identifier: MIT\n"
                 "# Generated by tlvc from $stem$.tlv: do not edit.\n"
                 "\"\"\"The messages of $stem$.tlv as dataclasses.\n"
                 "\n"
                 "Each message class has encode(), which returns the record's bytes, and\n"
                 "decode(data, strict=True, report_unknown=False), a classmethod that\n"
                 "returns a message: the bytes and the refusals of the C codecs that tlvc\n"
                 "writes for the same schema (strict=False decodes as they do without\n"
                 "TLVU_CF_STRICT).  Refused records raise DecodeError (field path, byte\n"
                 "offset, reason, status), refused values EncodeError.  See tlvc(1).\n"
                 "\"\"\"\n"
                 "from __future__ import annotations\n"
                 "\n"
                 "import dataclasses as _tlvc_dataclasses\n"
                 "import struct as _tlvc_struct\n"
                 "import sys as _tlvc_sys\n",
                 {{"stem", file_.stem}});
        for (const SchemaFile *f : names_.imported()) p_.print("import $module$\n", {{"module", python_module(*f)}});
    }

    std::string element_annotation(const Field &f) const {
        if (f.user) return "bytes";
        switch (f.type.kind) {
        case TypeRef::Kind::scalar: return is_float(f.type.scalar) ? "float" : "int";
        case TypeRef::Kind::bytes: return "bytes";
        case TypeRef::Kind::string: return "str";
        case TypeRef::Kind::message: return names_.class_of(*f.type.message);
        }
        return "";
    }

    std::string element_default(const Field &f) const {
        if (f.user) return "b\"\"";
        switch (f.type.kind) {
        case TypeRef::Kind::scalar: return is_float(f.type.scalar) ? "0.0" : "0";
        case TypeRef::Kind::bytes: return "_tlvc_zeros(" + std::to_string(f.type.size) + ")";
        case TypeRef::Kind::string: return "\"\"";
        case TypeRef::Kind::message:
            return "_tlvc_dataclasses.field(default_factory=lambda: " + names_.class_of(*f.type.message) + "())";
        }
        return "";
    }

    std::string note(const Field &f, const std::string &order) const {
        std::string n = schema_type(f);
        if (f.repeat == Repeat::fixed) n += " " + f.name + "[" + std::to_string(f.capacity) + "]";
        else if (f.repeat == Repeat::variable) n += " " + f.name + "[]";
        else n += " " + f.name;
        n += " = " + std::to_string(f.number);
        if (f.user) n += ", user-defined: the value's bytes as they travel";
        if (!order.empty()) n += ", " + order;
        if (f.repeat == Repeat::fixed) n += "; up to " + std::to_string(f.capacity) + " elements";
        return n;
    }

    // One attribute of a class body.
    void field_line(const schema::Message &m, const Field &f, std::set<std::string> &taken) {
        const bool net = schema::travels_in_network_order(m, f);
        std::string order;
        if (f.type.kind == TypeRef::Kind::scalar && !f.user && schema::scalar_size(f.type.scalar) > 1)
            order = net ? "network order" : "host order";
        const Printer::Vars vars{{"note", note(f, order)},
                                 {"attr", Names::member_attribute(f.name, taken)},
                                 {"type", element_annotation(f)},
                                 {"default", element_default(f)}};
        print_comment(p_, f.doc);
        p_.print("# $note$\n", vars);
        if (f.repeat == Repeat::one) p_.print("$attr$: $type$ = $default$\n", vars);
        else p_.print("$attr$: list[$type$] = _tlvc_dataclasses.field(default_factory=lambda: [])\n", vars);
    }

    void class_head(const std::string &name, const std::vector<std::string> &doc) {
        p_.print("\n\n@_tlvc_dataclasses.dataclass\n"
                 "class $name$:\n",
                 {{"name", name}});
        Printer::Block body(p_);
        print_docstring(p_, doc);
    }

    void group_class(const schema::Message &m, const schema::Group &g) {
        std::vector<std::string> doc = g.doc;
        if (!doc.empty()) doc.push_back("");
        doc.push_back("The members of group " + g.name + " of " + m.name + " (type " + std::to_string(g.number) +
                      "), which travel in one TLV, " +
                      (schema::group_in_network_order(m, g) ? "in network order." : "in host order."));
        class_head(names_.group_class(m, g), doc);
        Printer::Block body(p_);
        std::set<std::string> taken;
        for (const Field &f : g.members) {
            print_comment(p_, f.doc);
            p_.print("# $type$ $name$\n"
                     "$attr$: $annotation$ = $default$\n",
                     {{"type", schema_type(f)},
                      {"name", f.name},
                      {"attr", Names::member_attribute(f.name, taken)},
                      {"annotation", element_annotation(f)},
                      {"default", element_default(f)}});
        }
    }

    void message_classes(const schema::Message &m) {
        for (const schema::Item &item : m.items)
            if (item.is_group()) group_class(m, item.group());
        std::vector<std::string> doc = m.doc;
        if (!doc.empty()) doc.push_back("");
        doc.push_back("Message " + m.name + " of " + file_.stem + ".tlv; its arrays in " +
                      (m.order == schema::Order::host ? "host order." : "network order."));
        class_head(names_.class_of(m), doc);
        Printer::Block body(p_);
        std::set<std::string> taken;
        for (const schema::Item &item : m.items) {
            if (!item.is_group()) {
                field_line(m, item.field(), taken);
                continue;
            }
            const schema::Group &g = item.group();
            print_comment(p_, g.doc);
            p_.print("# group $name$ = $number$\n"
                     "$attr$: $class$ = _tlvc_dataclasses.field(default_factory=lambda: $class$())\n",
                     {{"name", g.name},
                      {"number", std::to_string(g.number)},
                      {"attr", Names::member_attribute(g.name, taken)},
                      {"class", names_.group_class(m, g)}});
        }
        p_.print("\n"
                 "def encode(self) -> bytes:\n"
                 "    \"\"\"The record: the bytes $name$_encode() makes of the same values.\n"
                 "\n"
                 "    Raises EncodeError for a value the C structure cannot hold or the\n"
                 "    C encoder refuses.\"\"\"\n"
                 "    return _tlvc_encode($descriptor$, self)\n"
                 "\n"
                 "@classmethod\n"
                 "def decode(cls, data, strict=True, report_unknown=False) -> $class$:\n"
                 "    \"\"\"The message in `data` (bytes), as $name$_decode() reads it:\n"
                 "    strict=True refuses what TLVU_CF_STRICT refuses, report_unknown=True\n"
                 "    raises for a TLV of a type no field has (TLVU_CF_REPORT_UNKNOWN).\n"
                 "    Raises DecodeError.\"\"\"\n"
                 "    return _tlvc_decode($descriptor$, data, strict, report_unknown)\n",
                 {{"name", m.name}, {"descriptor", names_.descriptor(m)}, {"class", names_.class_of(m)}});
    }

    std::string entry(const schema::Message &m, const Entry &e) const {
        const Field &f = *e.field;
        std::ostringstream o;
        const char *repeat = f.repeat == Repeat::one ? "_TLVC_ONE" : f.repeat == Repeat::fixed ? "_TLVC_FIXED" : "_TLVC_VARIABLE";
        const std::string name = e.group != nullptr ? e.group->name : f.name;
        o << "    _tlvc_Entry(\"" << name << "\", \"" << Names::attribute(m, name) << "\", " << e.type << ", ";
        if (e.kind == EntryKind::group_head) {
            const schema::Group &g = *e.group;
            uint64_t total = 0;
            std::ostringstream members;
            std::set<std::string> taken;
            for (const Field &mf : g.members) {
                const bool scalar = mf.type.kind == TypeRef::Kind::scalar;
                const uint64_t size = schema::element_bytes(mf);
                total += size;
                members << (&mf == &g.members.front() ? "" : ", ") << "(\"" << mf.name << "\", \"" << Names::member_attribute(mf.name, taken) << "\", \""
                        << (scalar ? std::string(1, struct_code(mf.type.scalar)) : "") << "\", " << size << ")";
            }
            o << "\"group\", _TLVC_ONE, 0, \"\", " << total << ", " << (e.endian ? "True" : "False")
              << ",\n        members=(" << members.str() << (g.members.size() == 1 ? ",)" : ")") << ", cls=" << names_.group_class(m, g) << ")";
            return o.str();
        }
        std::string kind, code;
        uint64_t size = f.type.size;
        if (f.user) {
            kind = "user";
        } else if (f.type.kind == TypeRef::Kind::scalar) {
            kind = "scalar";
            code = std::string(1, struct_code(f.type.scalar));
            size = static_cast<uint64_t>(schema::scalar_size(f.type.scalar));
        } else if (f.type.kind == TypeRef::Kind::bytes) {
            kind = "bytes";
        } else if (f.type.kind == TypeRef::Kind::string) {
            kind = "string";
        } else {
            kind = "message";
            size = 0;
        }
        o << "\"" << kind << "\", " << repeat << ", " << (f.repeat == Repeat::fixed ? f.capacity : 0) << ", \""
          << code << "\", " << size << ", " << (e.endian && !f.user ? "True" : "False");
        if (kind == "message") o << ", message=" << names_.descriptor(*f.type.message);
        return o.str() + ")";
    }

    void descriptors() {
        p_.print("\n\n# How each message travels, for the codec core.\n");
        for (const schema::Message *m : names_.reached())
            p_.print("$descriptor$ = _tlvc_Message(\"$name$\", $class$, $net$)\n",
                     {{"descriptor", names_.descriptor(*m)},
                      {"name", m->name},
                      {"class", names_.class_of(*m)},
                      {"net", m->order == schema::Order::host ? "False" : "True"}});
        for (const schema::Message *m : names_.reached()) {
            p_.print("$descriptor$.define((\n", {{"descriptor", names_.descriptor(*m)}});
            for (const Entry &e : plan(*m))
                if (e.kind != EntryKind::group_member) p_.print("$entry$,\n", {{"entry", entry(*m, e)}});
            p_.print("))\n");
        }
    }

    const SchemaFile &file_;
    Names names_;
    Printer p_;
};

}  // namespace

std::string python_module(const SchemaFile &file) {
    std::string name;
    for (char c : file.stem) name += std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ? c : '_';
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) name = "_" + name;
    return name + "_tlv";
}

std::string generate_python(const SchemaFile &file) { return PythonWriter(file).run(); }

}  // namespace tlv::tlvc
