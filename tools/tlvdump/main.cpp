// tlvdump: shows, checks and converts a captured TLV array.
#include <getopt.h>
#include <tlv/tlv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert.hpp"
#include "format.hpp"
#include "hex.hpp"
#include "validate.hpp"

namespace {

using tlvdump::Format;
using tlvdump::Layout;

constexpr const char *kUsage =
    "usage: tlvdump [options] [FILE]\n"
    "Shows the elements of a TLV array read from FILE or standard input.\n"
    "\n"
    "  --layout L    16, 32, 16a or 32a (16- or 32-bit fields, packed or\n"
    "                4-byte aligned); default 16\n"
    "  --net         header numbers in network order (default)\n"
    "  --host        header numbers in host order\n"
    "  --legacy      32a in network order: the legacy 16-bit header form\n"
    "  --hex         the input is hexadecimal text (whitespace ignored)\n"
    "  --format=F    text (default) or lib: the library's own dump\n"
    "                (layout 16, network order only)\n"
    "  --check       only validate; print nothing when the array is sound\n"
    "  --to L        write the array converted to layout L to standard output\n"
    "  --hex-out     with --to: write hexadecimal text instead of binary\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 success, 1 malformed or unreadable input, 2 usage error.\n";

constexpr size_t kShownValueBytes = 16;

struct Options {
    Format format;
    bool hex_in = false;
    bool lib_format = false;
    bool check_only = false;
    bool convert = false;
    Layout to = Layout::packed16;
    bool hex_out = false;
    std::string file;
};

int usage_error(const std::string &reason) {
    std::fprintf(stderr, "tlvdump: %s (see tlvdump --help)\n", reason.c_str());
    return 2;
}

int input_error(const std::string &reason) {
    std::fprintf(stderr, "tlvdump: %s\n", reason.c_str());
    return 1;
}

// Parses the command line; returns -1 to go on, else the exit status.
int parse(int argc, char **argv, Options *o) {
    enum { kHost = 256, kNet, kLegacy, kHex, kFormat, kCheck, kTo, kHexOut, kHelp, kVersion, kLayout };
    static const option longs[] = {
        {"layout", required_argument, nullptr, kLayout}, {"host", no_argument, nullptr, kHost},
        {"net", no_argument, nullptr, kNet},             {"legacy", no_argument, nullptr, kLegacy},
        {"hex", no_argument, nullptr, kHex},             {"format", required_argument, nullptr, kFormat},
        {"check", no_argument, nullptr, kCheck},         {"to", required_argument, nullptr, kTo},
        {"hex-out", no_argument, nullptr, kHexOut},      {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},     {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":", longs, nullptr)) != -1) {
        switch (c) {
        case kLayout:
            if (!tlvdump::parse_layout(optarg, &o->format.layout))
                return usage_error(std::string("unknown layout '") + optarg + "' (16, 32, 16a or 32a)");
            break;
        case kHost: o->format.net = false; break;
        case kNet: o->format.net = true; break;
        case kLegacy: o->format.legacy = true; break;
        case kHex: o->hex_in = true; break;
        case kFormat:
            if (std::strcmp(optarg, "lib") == 0) o->lib_format = true;
            else if (std::strcmp(optarg, "text") == 0) o->lib_format = false;
            else return usage_error(std::string("unknown format '") + optarg + "' (text or lib)");
            break;
        case kCheck: o->check_only = true; break;
        case kTo:
            if (!tlvdump::parse_layout(optarg, &o->to))
                return usage_error(std::string("unknown layout '") + optarg + "' (16, 32, 16a or 32a)");
            o->convert = true;
            break;
        case kHexOut: o->hex_out = true; break;
        case kHelp: std::fputs(kUsage, stdout); return 0;
        case kVersion: std::printf("tlvdump (libtlv) %s\n", TLV_VERSION); return 0;
        case ':': return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (argc - optind > 1) return usage_error("at most one input file");
    if (optind < argc) o->file = argv[optind];
    if (o->format.legacy && o->format.layout != Layout::aligned32)
        return usage_error("--legacy applies to layout 32a only");
    if (o->lib_format && (o->format.layout != Layout::packed16 || !o->format.net))
        return usage_error("--format=lib needs layout 16 in network order");
    if (o->hex_out && !o->convert) return usage_error("--hex-out needs --to");
    if (o->convert && (o->check_only || o->lib_format))
        return usage_error("--to cannot be combined with --check or --format");
    return -1;
}

bool read_input(const std::string &file, std::string *data, std::string *error) {
    if (file.empty() || file == "-") {
        data->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void print_elements(const tlvdump::Validation &v, const Options &o, size_t size) {
    std::printf("layout %s, %s order%s, %zu bytes, %u elements\n",
                tlvdump::layout_name(o.format.layout), o.format.net ? "network" : "host",
                o.format.legacy ? " (legacy form)" : "", size, v.count);
    for (const tlvdump::ElementView &e : v.elements) {
        const size_t shown = e.length < kShownValueBytes ? e.length : kShownValueBytes;
        std::printf("  [%u] offset %zu: type %u, length %u%s%s%s\n", e.index, e.offset, e.type,
                    e.length, e.length != 0 ? ": " : "",
                    tlvdump::hex_bytes(e.value, shown).c_str(), shown < e.length ? " ..." : "");
    }
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    const int status = parse(argc, argv, &o);
    if (status >= 0) return status;

    std::string raw, error;
    if (!read_input(o.file, &raw, &error)) return input_error(error);
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    if (o.hex_in && !tlvdump::parse_hex(raw, &bytes, &error)) return input_error(error);

    const tlvdump::Validation v = tlvdump::validate(bytes.data(), bytes.size(), o.format);
    if (!v.ok) return input_error(v.error);
    if (o.check_only) return 0;

    if (o.convert) {
        std::vector<uint8_t> out;
        if (!tlvdump::convert(bytes, o.format, o.to, &out, &error)) return input_error(error);
        if (o.hex_out) {
            std::fputs(tlvdump::hex_dump(out).c_str(), stdout);
        } else {
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (o.lib_format) {
        tlvu_table_print(bytes.data(), static_cast<int32_t>(bytes.size()));
        return 0;
    }
    print_elements(v, o, bytes.size());
    return 0;
}
