// SPDX-License-Identifier: MIT
// The names of the field option [display(...)].
#include "model.hpp"

namespace tlv::schema {

namespace {

constexpr const char *kNames[] = {"plain", "ipv4", "ipv6", "ether", "hex"};

}  // namespace

const char *display_name(Display d) { return kNames[static_cast<int>(d)]; }

// "plain" is the default and not written.
bool display_from_name(const std::string &name, Display *out) {
    for (size_t i = 1; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (name == kNames[i]) {
            *out = static_cast<Display>(i);
            return true;
        }
    }
    return false;
}

const char *display_names() { return "ipv4, ipv6, ether, hex"; }

}  // namespace tlv::schema
