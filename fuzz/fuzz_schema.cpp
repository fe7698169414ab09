// SPDX-License-Identifier: MIT
// The schema compiler on any input: the whole of tlvc runs in memory (the
// input is the schema, and every file it imports), and must end with exit
// status 0, 1 or 2, never with a signal; a schema that compiles gives its
// Python module too.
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
    return 0;
}
