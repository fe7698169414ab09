// SPDX-License-Identifier: MIT
// The library's own dump of a 16-bit network-order array, made repeatable:
// element addresses are printed as offsets from the array's first byte, as
// if the array were at address 0, so two runs on the same input print the
// same text.
//
// tlvdump defines the library's tlvu_error_print hook for this: while a dump
// runs, the dump's text goes to `out`; at any other time the library's
// messages go to standard error, never into tlvdump's output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/output.hpp"

namespace tlvdump {

void library_dump(Output &out, const uint8_t *array, size_t size);

}  // namespace tlvdump
