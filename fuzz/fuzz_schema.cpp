// SPDX-License-Identifier: MIT
// The schema compiler on any input: the whole of tlvc runs in memory (the
// input is the schema, and every file it imports), and must end with exit
// status 0, 1 or 2, never with a signal.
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
    // The dissector of the same schema: the same statuses.
    std::ostringstream lua_out, lua_err;
    const int lua_rc = tlv::tlvc::run({"--wireshark", "-o", "out", "in.tlv"}, reader, writer, lua_out, lua_err);
    if (lua_rc != 0 && lua_rc != 1 && lua_rc != 2) std::abort();
    if (lua_rc != 0 && lua_err.str().empty()) std::abort();
    return 0;
}
