// SPDX-License-Identifier: MIT
#include "compat_command.hpp"

#include <algorithm>

#include "../schema/checker.hpp"
#include "../schema/compat.hpp"
#include "compiler.hpp"

namespace tlv::tlvc {

namespace {

// Compares two versions of a schema and turns the differences into a report and an exit status.
// Arguments are parsed first, then both versions are loaded and checked with the same include
// directories, and only two usable schemas are compared. The helpers return -1 to go on and an
// exit status otherwise, so their callers test for >= 0.
const char kCompatUsage[] =
    "usage: tlvc --compat [-I DIR]... [--readers-first] OLD.tlv NEW.tlv\n"
    "Reports each change from OLD.tlv to NEW.tlv that breaks readers or writers still\n"
    "running OLD.tlv (tlv-schema(5), \"Evolving a schema\"), and renames as notes.\n"
    "  -I DIR           look for imported schemas in DIR too\n"
    "  --readers-first  accept changes that break only old readers: every reader is\n"
    "                   upgraded before any writer (they are listed as notes)\n"
    "Exit status: 0 the records survive, 1 a change breaks them (or a schema has\n"
    "errors), 2 usage errors.\n";

struct CompatOptions {
    std::vector<std::string> include_dirs;
    bool readers_first = false;
    std::vector<std::string> files;
};

// Parses the arguments; returns -1 to go on, else the exit status.
int parse(const std::vector<std::string> &args, CompatOptions &o, std::ostream &out, std::ostream &err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Skipped wherever it stands, as is_compat_call finds it at any position.
        if (a == "--compat") continue;
        if (a == "--help") {
            out << kCompatUsage;
            return kOk;
        }
        if (a == "--readers-first") {
            o.readers_first = true;
        } else if (a.compare(0, 2, "-I") == 0) {
            if (a.size() > 2) {
                o.include_dirs.push_back(a.substr(2));
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the directory even when it starts with a dash.
                o.include_dirs.push_back(args[++i]);
            } else {
                err << "tlvc: -I needs a directory\n" << kCompatUsage;
                return kUsageError;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            err << "tlvc: option '" << a << "' does not go with --compat\n" << kCompatUsage;
            return kUsageError;
        } else {
            // A lone "-" also lands here and counts as a file name.
            o.files.push_back(a);
        }
    }
    if (o.files.size() != 2) {
        err << "tlvc: --compat compares two schema files, the old one first\n" << kCompatUsage;
        return kUsageError;
    }
    return -1;
}

// Loads and checks one version; -1 when it is usable, else the exit status.
int load_version(const std::string &path, const CompatOptions &o, const schema::FileReader &reader,
                 schema::Schema &s, std::ostream &err) {
    schema::Diagnostics d;
    // False means the file could not be read; errors in its text are collected in d, which check
    // then adds to.
    if (!schema::load(path, o.include_dirs, reader, s, d)) {
        err << "tlvc: cannot read '" << path << "'\n";
        return kUsageError;
    }
    schema::check(s, d);
    if (d.empty()) return -1;
    d.print(err);
    return kSchemaErrors;
}

}  // namespace

bool is_compat_call(const std::vector<std::string> &args) {
    return std::find(args.begin(), args.end(), "--compat") != args.end();
}

int run_compat(const std::vector<std::string> &args, const schema::FileReader &reader, std::ostream &out,
               std::ostream &err) {
    CompatOptions o;
    const int early = parse(args, o, out, err);
    if (early >= 0) return early;
    schema::Schema old_schema, new_schema;
    const int old_status = load_version(o.files[0], o, reader, old_schema, err);
    const int new_status = load_version(o.files[1], o, reader, new_schema, err);
    // Tested only after both loads, so the errors of both versions are printed in one run. The
    // larger status wins: -1 and 1 give 1, 1 and 2 give 2.
    if (old_status >= 0 || new_status >= 0) return std::max(old_status, new_status);
    schema::Diagnostics report;
    bool breaking = false;
    for (const schema::Change &c : schema::compare_versions(old_schema, new_schema)) {
        // A change that breaks neither side is reported as a rename.
        const bool renamed = !c.breaks_old_readers && !c.breaks_old_writers;
        const bool accepted = o.readers_first && !c.breaks_old_writers;
        // With --readers-first, a change that breaks only old readers is accepted; one that breaks
        // old writers too still counts as breaking.
        breaking = breaking || !(renamed || accepted);
        // Notes go through error() as well, so the exit status must come from `breaking` and not
        // from whether the report is empty.
        if (renamed) report.error(c.where, "note: " + c.message);
        else if (accepted) report.error(c.where, "note: " + c.message + " (accepted: readers are upgraded first)");
        else report.error(c.where, c.message);
    }
    report.print(err);
    return breaking ? kSchemaErrors : kOk;
}

}  // namespace tlv::tlvc
