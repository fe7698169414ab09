// SPDX-License-Identifier: MIT
// Names of the status codes, for messages and logs.
#include <tlv/status.h>

// Maps each listed status code to a string literal spelled like its constant; other values give
// "unknown", so the result is never null and must not be freed.
extern "C" const char *tlv_status_name(int32_t status) {
    switch (status) {
    case TLV_RC_OK: return "TLV_RC_OK";
    case TLV_RC_NO_MEMORY: return "TLV_RC_NO_MEMORY";
    case TLV_RC_ERROR: return "TLV_RC_ERROR";
    case TLV_RC_NOT_FOUND: return "TLV_RC_NOT_FOUND";
    case TLV_RC_TRUNCATED: return "TLV_RC_TRUNCATED";
    case TLV_RC_BAD_PARAM: return "TLV_RC_BAD_PARAM";
    case TLV_RC_ARRAY_FULL: return "TLV_RC_ARRAY_FULL";
    case TLV_RC_UNKNOWN_TYPE: return "TLV_RC_UNKNOWN_TYPE";
    default: return "unknown";
    }
}
