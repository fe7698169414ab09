// SPDX-License-Identifier: MIT
// tlvc --python: a schema file's messages as a pure-Python module.
#pragma once

#include <string>

#include "../schema/model.hpp"

namespace tlv::tlvc {

// The Python module name of a schema file: its stem, each character that
// cannot be in a Python name made "_" (and one before a leading digit), then
// "_tlv" ("route" -> route_tlv): the name CMake's MAKE_C_IDENTIFIER gives.
std::string python_module(const schema::SchemaFile &file);

// The text of python_module(file) + ".py": a dataclass per message (and per
// group), with encode() and decode() giving and taking the compiled codecs'
// bytes, and the codec core they share.
std::string generate_python(const schema::SchemaFile &file);

// The codec core, the same text in every module (python_runtime.py).
const char *python_runtime();

}  // namespace tlv::tlvc
