// SPDX-License-Identifier: MIT
// The differential checks of the compiled codecs against the engine under
// the generated tables: each aborts at the first difference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tlvc_differential {

// `data`: a mode byte (message, call flags), then a TLV array to decode.
// Lenient and strict, library and caller memory: the same status, the same
// stored bytes, the same counts (the count members included).
void decode(const uint8_t *data, size_t size);

// `data`: a mode byte (message, buffer size), then the bytes a structure is
// built from.  Library and caller memory: the same status, used length and
// buffer bytes, and the same size.
void encode(const uint8_t *data, size_t size);

}  // namespace tlvc_differential
