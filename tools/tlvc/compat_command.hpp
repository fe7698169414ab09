// SPDX-License-Identifier: MIT
// tlvc --compat OLD.tlv NEW.tlv: reports each change from the old version
// of a schema to the new one that records do not survive, in both
// directions (tlv-schema(5), "Evolving a schema").
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "../schema/loader.hpp"

namespace tlv::tlvc {

// Whether the arguments ask for the comparison.
bool is_compat_call(const std::vector<std::string> &args);

// Runs it: 0 when records survive the change, 1 when a change breaks old
// readers or old writers (or a schema has errors), 2 on a usage error.
// --help goes to `out`, the report to `err`.
int run_compat(const std::vector<std::string> &args, const schema::FileReader &reader, std::ostream &out,
               std::ostream &err);

}  // namespace tlv::tlvc
