// SPDX-License-Identifier: MIT
#include "compiler.hpp"

#include <filesystem>
#include <fstream>

#include "../schema/checker.hpp"
#include "compat_command.hpp"
#include "generate.hpp"
#include "wireshark.hpp"
#include "python.hpp"

namespace tlv::tlvc {

namespace {

// Turns the command line into options, then takes each input file through loading, checking,
// generating and writing. A comparison call is handed over before any option is parsed. Each input
// gets its own schema and diagnostics, so a failing file does not stop the ones after it, and the
// run ends with the highest status seen. The output is one of three kinds: a dissector, a Python
// module or a C header and source pair, each with an optional make rule. Files are written only
// through the writer passed in.
const char kUsage[] =
    "usage: tlvc [-I DIR]... [-o DIR] [--check] [--depfile] [--python] [--wireshark [--message NAME]\n"
    "            [--protocol NAME] [--udp-port PORT]... [--tcp-port PORT]... [--framed]] FILE.tlv...\n"
    "Compiles record schemas (tlv-schema(5)) into C: FILE.tlv.h and FILE.tlv.c in the\n"
    "output directory (default: the current one).\n"
    "  -I DIR     look for imported schemas in DIR too (after the importing file's own)\n"
    "  -o DIR     write the generated files into DIR\n"
    "  --check    check the schemas, write nothing\n"
    "  --depfile  also write FILE.tlv.d: the schema files each output depends on\n"
    "  --python   write the Python module FILE_tlv.py instead of the C files\n"
    "  --compat OLD.tlv NEW.tlv  report the changes that break readers or writers of\n"
    "             OLD.tlv (tlvc --compat --help for more)\n"
    "  --wireshark        write FILE.lua, a Wireshark dissector, instead of the C files\n"
    "  --message NAME     the dissector's root message (default: the file's only one\n"
    "                     that no other message holds)\n"
    "  --protocol NAME    its filter name (default: from FILE)\n"
    "  --udp-port PORT    dissect the records on this UDP port (repeatable, or a list\n"
    "  --tcp-port PORT    \"1,2\"); on TCP, records follow each other on the stream\n"
    "  --framed           on TCP, each record in a frame (tlv-frame(3))\n"
    "  --help     show this help; --version: show the version\n"
    "Exit status: 0 success, 1 errors in a schema, 2 usage errors.\n";

// Filled once by parse_args and then shared, read-only, by every input. The three output kinds are
// exclusive: C is what remains when neither wireshark nor python is set.
struct Options {
    std::vector<std::string> include_dirs;
    std::string output_dir = ".";
    bool check_only = false;
    bool depfile = false;
    bool wireshark = false;
    WiresharkOptions dissector;
    bool python = false;
    std::vector<std::string> inputs;
};

// Parses the arguments; returns -1 to go on, else the exit status.
int parse_args(const std::vector<std::string> &args, Options &o, std::ostream &out,
               std::ostream &err) {
    // Remembered until after the loop, because these options may come before --wireshark on the
    // command line.
    bool dissector_options_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Fetches the value of a two-character option, either attached or as the next argument:
        // "-Iinc" and "-I inc" both give "inc". Taking the next argument advances i, so the loop
        // does not see it again as an input. Returns false when nothing follows.
        auto value = [&](std::string *to) {
            if (a.size() > 2) {
                *to = a.substr(2);
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *to = args[++i];
            return true;
        };
        // Ends parsing at once, so --help and --version work without an input file; an error in an
        // earlier argument is still reported first.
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
        } else if (a == "--wireshark") {
            o.wireshark = true;
        } else if (a == "--framed") {
            o.dissector.framed = true;
            dissector_options_given = true;
        } else if (is_wireshark_option(a)) {
            std::string error;
            // A null pointer tells the parser that no argument follows. Otherwise the next
            // argument is consumed here, whatever it looks like.
            if (!parse_wireshark_option(a, i + 1 < args.size() ? &args[++i] : nullptr, &o.dissector, &error)) {
                err << "tlvc: " << error << "\n" << kUsage;
                return kUsageError;
            }
            dissector_options_given = true;
        } else if (a == "--python") {
            o.python = true;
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
            // A lone "-" is not treated as an option and ends up here as an input name.
            o.inputs.push_back(a);
        }
    }
    if (o.inputs.empty()) {
        err << "tlvc: no schema file given\n" << kUsage;
        return kUsageError;
    }
    if (dissector_options_given && !o.wireshark) {
        err << "tlvc: --message, --protocol, --udp-port, --tcp-port and --framed go with --wireshark\n" << kUsage;
        return kUsageError;
    }
    // Checked here because compile_one tests wireshark first and would otherwise ignore python.
    if (o.python && o.wireshark) {
        err << "tlvc: --python and --wireshark each write one kind of output: run tlvc once for each\n" << kUsage;
        return kUsageError;
    }
    return -1;
}

// A make rule: the outputs depend on the schema and every file it imports.
std::string dependencies(const std::vector<std::string> &outputs, const schema::Schema &s) {
    auto escaped = [](const std::string &path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\') out += '\\';
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string rule;
    // Gives a single rule for all outputs, such as "./x.tlv.h ./x.tlv.c: x.tlv common.tlv" for a
    // schema x that imports common.
    for (const std::string &output : outputs) rule += (rule.empty() ? "" : " ") + escaped(output);
    rule += ":";
    for (const auto &file : s.files) rule += " " + escaped(file->path);
    return rule + "\n";
}

// NAME.lua in the output directory.
int write_dissector(const schema::Schema &s, const Options &o, const FileWriter &writer, std::ostream &err) {
    std::string lua, error;
    const WiresharkResult result = generate_wireshark(s, o.dissector, &lua, &error);
    if (result != WiresharkResult::ok) {
        err << "tlvc: " << s.main->path << ": " << error << "\n";
        // A dissector without a root message ends with status 2, like a wrong command line; other
        // generator failures count as schema errors.
        return result == WiresharkResult::no_root ? kUsageError : kSchemaErrors;
    }
    const std::string path = o.output_dir + "/" + s.main->stem + ".lua";
    if (!writer(path, lua)) {
        err << "tlvc: cannot write '" << path << "'\n";
        return kUsageError;
    }
    // The rule is written only after the output itself succeeded, and its name keeps the full
    // output name: x.lua gets x.lua.d.
    if (o.depfile && !writer(path + ".d", dependencies({path}, s))) {
        err << "tlvc: cannot write '" << path << ".d'\n";
        return kUsageError;
    }
    return kOk;
}

// The Python module, and its make rule: it depends on the same schemas.
int write_python(const schema::Schema &s, const Options &o, const FileWriter &writer, std::ostream &err) {
    const std::string module = o.output_dir + "/" + python_module(*s.main);
    if (!writer(module + ".py", generate_python(*s.main))) {
        err << "tlvc: cannot write '" << module << ".py'\n";
        return kUsageError;
    }
    // Here the rule drops the .py ending: the module's file is module.py and its rule is module.d.
    if (o.depfile && !writer(module + ".d", dependencies({module + ".py"}, s))) {
        err << "tlvc: cannot write '" << module << ".d'\n";
        return kUsageError;
    }
    return kOk;
}

// Takes one input through the whole run and returns its exit status. Nothing is written until the
// diagnostics are known to be empty, so a schema with errors leaves earlier output as it was.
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
        // An import that could not be read shows up among the diagnostics, but gives status 2 like
        // an unreadable input, not 1.
        return s.unreadable_import ? kUsageError : kSchemaErrors;
    }
    // Comes before every output branch, so --check also suppresses the dissector, the Python
    // module and the make rule.
    if (o.check_only) return kOk;
    if (o.wireshark) return write_dissector(s, o, writer, err);
    if (o.python) return write_python(s, o, writer, err);
    const std::string base = o.output_dir + "/" + s.main->stem + ".tlv";
    const FilePlan plan = plan_file(*s.main);
    // The || stops at the first failure: if the header cannot be written, the source is not
    // attempted. The message names both files since the two cases are not told apart.
    if (!writer(base + ".h", generate_header(plan)) || !writer(base + ".c", generate_source(plan))) {
        err << "tlvc: cannot write '" << base << ".h' or '" << base << ".c'\n";
        return kUsageError;
    }
    if (o.depfile && !writer(base + ".d", dependencies({base + ".h", base + ".c"}, s))) {
        err << "tlvc: cannot write '" << base << ".d'\n";
        return kUsageError;
    }
    return kOk;
}

}  // namespace

bool write_file(const std::string &path, const std::string &text) {
    std::string old;
    // A file that does not exist yet fails the read and falls through to the normal write.
    if (schema::read_file(path, &old) && old == text) {
        // Not rewritten, but made new: a build tool that compares times
        // (make) would otherwise run tlvc again on every build after the
        // schema was touched.
        std::error_code ec;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
        return !ec;
    }
    // Binary mode keeps the bytes exactly as generated, without line-end translation.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Closed before the test, because buffered text may reach the disk only now; a full disk would
    // otherwise go unnoticed.
    f.close();
    return !f.fail();
}

int run(const std::vector<std::string> &args, const schema::FileReader &reader,
        const FileWriter &writer, std::ostream &out, std::ostream &err) {
    // Must come before parse_args, which would refuse --compat as an unknown option.
    if (is_compat_call(args)) return run_compat(args, reader, out, err);
    Options o;
    const int early = parse_args(args, o, out, err);
    if (early >= 0) return early;
    int status = kOk;
    for (const std::string &input : o.inputs) {
        const int rc = compile_one(input, o, reader, writer, err);
        // Keeps the worst result: inputs ending with 1, 0 and 2 give 2, and a later success never
        // hides an earlier error.
        if (rc > status) status = rc;
    }
    return status;
}

}  // namespace tlv::tlvc
