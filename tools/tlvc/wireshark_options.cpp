// SPDX-License-Identifier: MIT
// The command-line options of tlvc --wireshark.
#include <algorithm>

#include "wireshark.hpp"

namespace tlv::tlvc {

namespace {

// Ports: "53" or "53,5353".
bool parse_ports(const std::string &text, std::vector<unsigned> *ports) {
    // A comma starts another entry even at the end of the text, which is why the loop also runs
    // when `at` equals the size: "53," gives "53", then an empty entry that is refused. An empty
    // text is refused in the same way. After the last entry `at` is the size plus one, and the
    // loop ends.
    size_t at = 0;
    while (at <= text.size()) {
        // Without a further comma find returns npos, the largest size_t, so min turns it into the
        // end of the text.
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string one = text.substr(at, end - at);
        // Digits only and at most five of them, checked before std::stoul, which would otherwise
        // throw on text or on overflow. Leading zeros count as digits: "00053" is port 53,
        // "000053" is refused.
        if (one.empty() || one.size() > 5 || one.find_first_not_of("0123456789") != std::string::npos) return false;
        const unsigned long port = std::stoul(one);
        // Five digits still allow 0 and 65536 to 99999, so the range needs its own test.
        if (port < 1 || port > 65535) return false;
        // Ports are appended, so an option given twice adds to its list. For "53,x" the 53 is
        // already in the list when false is returned: the list counts only after true.
        ports->push_back(static_cast<unsigned>(port));
        at = end + 1;
    }
    return true;
}

// What Wireshark takes as a protocol's filter name (the subset tlvc
// makes): a lower-case letter, then lower-case letters, digits and '_'.
bool is_protocol_name(const std::string &name) {
    // The empty test comes first because name[0] is read next; the first character may be neither
    // a digit nor '_'.
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

}  // namespace

// Callers ask this before parse_wireshark_option, which does not refuse a foreign option but
// treats anything other than the two port options and --message as --protocol.
bool is_wireshark_option(const std::string &arg) {
    return arg == "--message" || arg == "--protocol" || arg == "--udp-port" || arg == "--tcp-port";
}

bool parse_wireshark_option(const std::string &arg, const std::string *value, WiresharkOptions *options,
                            std::string *error) {
    const bool ports = arg == "--udp-port" || arg == "--tcp-port";
    // A null value stands for an option with nothing after it and ends in the same error as a bad
    // value.
    bool ok = value != nullptr;
    if (ok && ports) {
        ok = parse_ports(*value, arg == "--udp-port" ? &options->udp_ports : &options->tcp_ports);
    } else if (ok) {
        // A leading '-' is refused so that in "--message --protocol x" the second option is not
        // taken as the message's name. Whether the message exists is not checked here, only that
        // some name was given.
        ok = !value->empty() && (*value)[0] != '-' && (arg == "--message" || is_protocol_name(*value));
        // The option is assigned only after the check, so a bad value leaves the earlier name in
        // place; a later good one replaces it.
        if (ok) (arg == "--message" ? options->message : options->protocol) = *value;
    }
    if (!ok)
        *error = arg + " needs " +
                 (ports ? "ports 1 to 65535"
                        : arg == "--protocol" ? "a name of lower-case letters, digits and '_' that starts with a letter"
                                              : "a name");
    return ok;
}

}  // namespace tlv::tlvc
