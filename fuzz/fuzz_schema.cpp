// SPDX-License-Identifier: MIT
// The schema compiler on any input: the whole of tlvc runs in memory (the
// input is the schema, and every file it imports), and must end with exit
// status 0, 1 or 2, never with a signal; a schema that compiles gives its
// Python module too.  tlvc --compat compares the schema
// with itself (nothing to report) and, when a "%%" line splits the input,
// its two halves as an old and a new version.
#include <cstdlib>
#include <sstream>
#include <string>

#include "compiler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    auto reader = [&text](const std::string &, std::string *out) {
        *out = text;
        return true;
    };
    auto writer = [](const std::string &, const std::string &) { return true; };
    std::ostringstream out, err;
    const int rc = tlv::tlvc::run({"-o", "out", "in.tlv"}, reader, writer, out, err);
    if (rc != 0 && rc != 1 && rc != 2) std::abort();
    if (rc == 1 && err.str().empty()) std::abort();  // errors are reported
    if (rc == 0 && tlv::tlvc::run({"--python", "-o", "out", "in.tlv"}, reader, writer, out, err) != 0)
        std::abort();  // the Python module of a schema that compiles
    // The dissector of the same schema: the same statuses.
    std::ostringstream lua_out, lua_err;
    const int lua_rc = tlv::tlvc::run({"--wireshark", "-o", "out", "in.tlv"}, reader, writer, lua_out, lua_err);
    if (lua_rc != 0 && lua_rc != 1 && lua_rc != 2) std::abort();
    if (lua_rc != 0 && lua_err.str().empty()) std::abort();
    // A schema is compatible with itself: tlvc --compat reports nothing.
    std::ostringstream same_out, same_err;
    const int same = tlv::tlvc::run({"--compat", "in.tlv", "in.tlv"}, reader, writer, same_out, same_err);
    if (same != rc || (same == 0 && !same_err.str().empty())) std::abort();
    // Two versions: the input's halves, before and after its first "%%" line.
    const size_t cut = text.find("\n%%\n");
    if (cut == std::string::npos) return 0;
    auto versions = [&text, cut](const std::string &path, std::string *version) {
        *version = path == "old.tlv" ? text.substr(0, cut) : text.substr(cut + 4);
        return true;
    };
    std::ostringstream pair_out, pair_err;
    const int pair = tlv::tlvc::run({"--compat", "old.tlv", "new.tlv"}, versions, writer, pair_out, pair_err);
    if (pair != 0 && pair != 1 && pair != 2) std::abort();
    if (pair == 1 && pair_err.str().empty()) std::abort();
    return 0;
}
