// SPDX-License-Identifier: MIT
// The version of this build of the library, for programs to compare with
// the headers they were compiled with.
#include <tlv/version.h>

extern "C" const char *tlv_version(void) { return TLV_VERSION_STRING; }
