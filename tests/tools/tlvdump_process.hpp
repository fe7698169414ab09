// SPDX-License-Identifier: MIT
// tlvdump run as a process for the tool's tests: its output bytes, its
// messages and its exit status, and a table row type for cases that differ
// only in arguments, input and what comes out.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/buffer.hpp"

namespace tlvdump_test {

using tlvtest::Bytes;

struct Outcome {
    int status;  // exit status, or -1 when a signal ended the process
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spill(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Scratch names of this test process: ctest runs the tests in parallel
// processes.
inline std::string scratch(const std::string &name) {
    return ::testing::TempDir() + "tlvdump_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Runs the shell script with `input` on standard input.  In the script,
// @TLVDUMP@ starts the tool, @FILE@ names a file that holds `input` and
// @DIR@ an empty directory (removed afterwards with what is in it).
inline Outcome shell(const std::string &script, const std::string &input) {
    const std::string in = scratch("in"), out = scratch("out"), err = scratch("err"), dir = scratch("dir");
    spill(in, input);
    ::mkdir(dir.c_str(), 0700);
    std::string expanded = replace_all(replace_all(script, "@FILE@", in), "@DIR@", dir);
    expanded = replace_all(expanded, "@TLVDUMP@", TLVDUMP_COMMAND);
    spill(scratch("script"), expanded);
    const std::string command = "sh " + scratch("script") + " <" + in + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    for (const std::string &file : {in, out, err, scratch("script")}) std::remove(file.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return outcome;
}

// Runs tlvdump with `args`; shell redirections at the end of `args`
// override the standard streams.
inline Outcome tlvdump(const std::string &args, const std::string &input) {
    return shell("exec @TLVDUMP@ " + args, input);
}

// Runs the script as shell() does, with standard output and error thrown
// away, and gives the largest resident size its process reached, in KiB
// (the tool's own when the script ends by exec'ing it), or -1 when it did
// not exit with status `status`.
inline long peak_resident_kib(const std::string &script, const std::string &input, int status) {
    const std::string in = scratch("peak_in");
    spill(in, input);
    const std::string expanded = replace_all(replace_all(script, "@FILE@", in), "@TLVDUMP@", TLVDUMP_COMMAND);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(in.c_str(), O_RDONLY), null = ::open("/dev/null", O_WRONLY);
        ::dup2(fd, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/bin/sh", "sh", "-c", expanded.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    const pid_t waited = ::wait4(pid, &raw, 0, &usage);
    std::remove(in.c_str());
    if (waited != pid || !WIFEXITED(raw) || WEXITSTATUS(raw) != status) return -1;
    return usage.ru_maxrss;
}

// Whether the tools run under AddressSanitizer, which sets aside more
// address space than any `ulimit -v` allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

inline std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }
inline Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

const std::string kHint = "Try 'tlvdump --help' for more information.\n";

struct Row {
    const char *what;  // the behaviour the row shows
    std::string args;
    Bytes input;
    int status;
    std::vector<std::string> out;  // fragments standard output must hold
    std::vector<std::string> err;  // fragments standard error must hold
    bool out_empty = false;        // and nothing else on standard output
};

inline void expect_row(const Row &row) {
    const Outcome r = tlvdump(row.args, text(row.input));
    EXPECT_EQ(row.status, r.status) << row.what << ": " << r.err;
    for (const std::string &f : row.out) EXPECT_NE(std::string::npos, r.out.find(f)) << row.what << ": " << r.out;
    for (const std::string &f : row.err) EXPECT_NE(std::string::npos, r.err.find(f)) << row.what << ": " << r.err;
    if (row.out_empty) {
        EXPECT_EQ("", r.out) << row.what;
    }
    if (row.status == 0) {
        EXPECT_EQ("", r.err) << row.what;
    }
}

}  // namespace tlvdump_test
