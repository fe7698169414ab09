// SPDX-License-Identifier: MIT
// One JSON document read from text with nlohmann-json's parser: the strict
// grammar of RFC 8259 (no comments, no trailing commas, nothing after the
// value), strings checked as UTF-8, and no key given twice in one object
// (the parser alone would keep the last).  The whole document is held in
// memory: some eight times the size of its text for the listings that
// --json prints, and at most some 80 times for any shape of text (deep
// nesting, long keys): memory grows with the text, never faster.
//
// Running out of memory throws std::bad_alloc, after the partly built
// document is set aside without being destroyed (destroying it would need
// memory too): the caller reports it and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tlvdump {

// False with a one-line reason: "JSON parse error at line L, column C: ..."
// for text that is not JSON, "PATH: key given twice" for a repeated key.
[[nodiscard]] bool parse_json(const uint8_t *text, size_t size, nlohmann::json *document, std::string *error);

// Destroys a document without the library's destructor, which ends the
// process when it cannot get the memory it needs for a deep or wide
// document.  Throws std::bad_alloc (with the document set aside) instead.
void release_document(nlohmann::json &document);

}  // namespace tlvdump
