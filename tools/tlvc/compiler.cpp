// SPDX-License-Identifier: MIT
#include "compiler.hpp"

#include <filesystem>
#include <fstream>

#include "../schema/checker.hpp"
#include "generate.hpp"

namespace tlv::tlvc {

namespace {

const char kUsage[] =
    "usage: tlvc [-I DIR]... [-o DIR] [--check] [--depfile] FILE.tlv...\n"
    "Compiles record schemas (tlv-schema(5)) into C: FILE.tlv.h and FILE.tlv.c in the\n"
    "output directory (default: the current one).\n"
    "  -I DIR     look for imported schemas in DIR too (after the importing file's own)\n"
    "  -o DIR     write the generated files into DIR\n"
    "  --check    check the schemas, write nothing\n"
    "  --depfile  also write FILE.tlv.d: the schema files each output depends on\n"
    "  --help     show this help; --version: show the version\n"
    "Exit status: 0 success, 1 errors in a schema, 2 usage errors.\n";

struct Options {
    std::vector<std::string> include_dirs;
    std::string output_dir = ".";
    bool check_only = false;
    bool depfile = false;
    std::vector<std::string> inputs;
};

// Parses the arguments; returns -1 to go on, else the exit status.
int parse_args(const std::vector<std::string> &args, Options &o, std::ostream &out,
               std::ostream &err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string *to) {
            if (a.size() > 2) {
                *to = a.substr(2);
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *to = args[++i];
            return true;
        };
        if (a == "--help") {
            out << kUsage;
            return kOk;
        } else if (a == "--version") {
            out << "tlvc " << TLV_VERSION << "\n";
            return kOk;
        } else if (a == "--check") {
            o.check_only = true;
        } else if (a == "--depfile") {
            o.depfile = true;
        } else if (a.compare(0, 2, "-I") == 0) {
            std::string dir;
            if (!value(&dir)) {
                err << "tlvc: -I needs a directory\n" << kUsage;
                return kUsageError;
            }
            o.include_dirs.push_back(dir);
        } else if (a.compare(0, 2, "-o") == 0) {
            if (!value(&o.output_dir)) {
                err << "tlvc: -o needs a directory\n" << kUsage;
                return kUsageError;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            err << "tlvc: unknown option '" << a << "'\n" << kUsage;
            return kUsageError;
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) {
        err << "tlvc: no schema file given\n" << kUsage;
        return kUsageError;
    }
    return -1;
}

// A make rule: both outputs depend on the schema and every file it imports.
std::string dependencies(const std::string &base, const schema::Schema &s) {
    auto escaped = [](const std::string &path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\') out += '\\';
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(base + ".h") + " " + escaped(base + ".c") + ":";
    for (const auto &file : s.files) rule += " " + escaped(file->path);
    return rule + "\n";
}

int compile_one(const std::string &input, const Options &o, const schema::FileReader &reader,
                const FileWriter &writer, std::ostream &err) {
    schema::Schema s;
    schema::Diagnostics d;
    if (!schema::load(input, o.include_dirs, reader, s, d)) {
        err << "tlvc: cannot read '" << input << "'\n";
        return kUsageError;
    }
    schema::check(s, d);  // also after syntax errors: every error of the file in one run
    if (!d.empty()) {
        d.print(err);
        return s.unreadable_import ? kUsageError : kSchemaErrors;
    }
    if (o.check_only) return kOk;
    const std::string base = o.output_dir + "/" + s.main->stem + ".tlv";
    if (!writer(base + ".h", generate_header(*s.main)) || !writer(base + ".c", generate_source(*s.main))) {
        err << "tlvc: cannot write '" << base << ".h' or '" << base << ".c'\n";
        return kUsageError;
    }
    if (o.depfile && !writer(base + ".d", dependencies(base, s))) {
        err << "tlvc: cannot write '" << base << ".d'\n";
        return kUsageError;
    }
    return kOk;
}

}  // namespace

bool write_file(const std::string &path, const std::string &text) {
    std::string old;
    if (schema::read_file(path, &old) && old == text) {
        // Not rewritten, but made new: a build tool that compares times
        // (make) would otherwise run tlvc again on every build after the
        // schema was touched.
        std::error_code ec;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
        return !ec;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    return !f.fail();
}

int run(const std::vector<std::string> &args, const schema::FileReader &reader,
        const FileWriter &writer, std::ostream &out, std::ostream &err) {
    Options o;
    const int early = parse_args(args, o, out, err);
    if (early >= 0) return early;
    int status = kOk;
    for (const std::string &input : o.inputs) {
        const int rc = compile_one(input, o, reader, writer, err);
        if (rc > status) status = rc;
    }
    return status;
}

}  // namespace tlv::tlvc
