// SPDX-License-Identifier: MIT
// Throughput of the frame reader against a loop that only computes
// CRC-32C over the same bytes (bench/frame_throughput.sh adds cat).
//
//   tlv_frame_bench write FILE MEGABYTES SHORTEST LONGEST
//       writes a framed stream of records of SHORTEST to LONGEST bytes
//   tlv_frame_bench time FILE
//       prints, for the file's bytes (best of seven runs each, in ns):
//         crc_memory     tlv_crc32c over the bytes in memory, one call
//         reader_memory  the memory reader over the same bytes
//         crc_fd         read(2) of the file in 64 KiB pieces, each CRC'd
//         reader_fd      the descriptor reader over the file
#include <tlv/frame.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kLargest = 1u << 20;

int write_stream(const char *path, long megabytes, long shortest, long longest) {
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) return 1;
    std::vector<uint8_t> record(static_cast<size_t>(longest)), frame(record.size() + 16);
    const uint64_t target = static_cast<uint64_t>(megabytes) * 1000 * 1000;
    uint64_t written = 0;
    for (uint32_t n = 0; written < target; ++n) {
        const size_t length =
            static_cast<size_t>(shortest + (n * 7919u) % static_cast<uint32_t>(longest - shortest + 1));
        for (size_t i = 0; i < length; ++i) record[i] = static_cast<uint8_t>(n + i);
        uint32_t size = 0;
        if (tlv_frame_write(frame.data(), static_cast<uint32_t>(frame.size()), record.data(),
                            static_cast<uint32_t>(length), &size) != TLV_RC_OK ||
            std::fwrite(frame.data(), 1, size, out) != size)
            return 1;
        written += size;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

template <class F>
long long best_ns(F run) {
    long long best = -1;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (best < 0 || ns < best) best = ns;
    }
    return best;
}

volatile uint64_t sink;

uint64_t drain(tlv_frame_reader *r) {
    uint64_t records = 0, bytes = 0;
    tlv_frame_item item;
    int32_t rc;
    while ((rc = tlv_frame_reader_next(r, &item)) != TLV_RC_NOT_FOUND) {
        if (rc != TLV_RC_OK) {
            std::fprintf(stderr, "tlv_frame_bench: status %d at %llu\n", rc,
                         static_cast<unsigned long long>(item.offset));
            std::exit(1);
        }
        ++records;
        bytes += item.size;
    }
    return records + bytes;
}

int time_stream(const char *path) {
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) return 1;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) != 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);

    const long long crc_memory = best_ns([&] { sink = tlv_crc32c(0, bytes.data(), bytes.size()); });
    const long long reader_memory = best_ns([&] {
        tlv_frame_reader *r = nullptr;
        if (tlv_frame_reader_open_memory(&r, bytes.data(), bytes.size(), kLargest) != TLV_RC_OK)
            std::exit(1);
        sink = drain(r);
        tlv_frame_reader_close(r);
    });
    const long long crc_fd = best_ns([&] {
        const int fd = open(path, O_RDONLY);
        uint32_t crc = 0;
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            crc = tlv_crc32c(crc, chunk, static_cast<size_t>(n));
        sink = crc;
        close(fd);
    });
    const long long reader_fd = best_ns([&] {
        const int fd = open(path, O_RDONLY);
        tlv_frame_reader *r = nullptr;
        if (tlv_frame_reader_open_fd(&r, fd, kLargest) != TLV_RC_OK) std::exit(1);
        sink = drain(r);
        tlv_frame_reader_close(r);
        close(fd);
    });
    std::printf("%zu %lld %lld %lld %lld\n", bytes.size(), crc_memory, reader_memory, crc_fd,
                reader_fd);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 6 && std::strcmp(argv[1], "write") == 0)
        return write_stream(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (argc == 3 && std::strcmp(argv[1], "time") == 0) return time_stream(argv[2]);
    std::fprintf(stderr, "usage: tlv_frame_bench write FILE MEGABYTES SHORTEST LONGEST\n"
                         "       tlv_frame_bench time FILE\n");
    return 2;
}
