// SPDX-License-Identifier: MIT
// tlvdump's records on a stream, bare or in frames: the same records come
// out however the bytes arrive, one at a time through a pipe or all at
// once, and a record longer than a read chunk is whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "input/framed_records.hpp"
#include "input/record_source.hpp"
#include "input/stream_reader.hpp"
#include "support/buffer.hpp"
#include "stream/frame_stream.hpp"
#include "support/wire.hpp"

namespace test_record_source {
namespace {

using tlvdump::BareRecords;
using tlvdump::Damage;
using tlvdump::FramedRecords;
using tlvdump::Next;
using tlvdump::Record;
using tlvdump::StreamReader;
using tlvtest::Bytes;

struct Seen {
    std::vector<Bytes> records;
    std::vector<uint64_t> offsets;
    Next last = Next::end;
    std::string why;
    std::vector<uint64_t> damage_offsets;  // of the damage read past (frames)
};

enum class Kind { bare, framed };

// Reads the records of `stream`, written into a pipe `piece` bytes at a
// time by another thread, as bare records or frames.
Seen read_records(const Bytes &stream, size_t piece, Kind kind = Kind::bare, size_t largest = 1 << 20) {
    int fds[2];
    EXPECT_EQ(0, ::pipe(fds));
    std::thread writer([&] {
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            if (::write(fds[1], stream.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        ::close(fds[1]);
    });
    Seen seen;
    {
        StreamReader reader;
        std::string error;
        EXPECT_TRUE(reader.open("/dev/fd/" + std::to_string(fds[0]), &error)) << error;
        BareRecords bare(reader, tlvdump::Format{}, largest);
        FramedRecords framed(reader, tlvdump::Format{}, static_cast<uint32_t>(largest));
        EXPECT_TRUE(framed.open(&error)) << error;
        tlvdump::RecordSource &source = kind == Kind::bare ? static_cast<tlvdump::RecordSource &>(bare) : framed;
        Record r;
        Damage d;
        while ((seen.last = source.next(&r, &d)) == Next::record ||
               (kind == Kind::framed && seen.last == Next::damaged)) {
            if (seen.last == Next::damaged) {
                seen.damage_offsets.push_back(d.offset);
                continue;
            }
            seen.records.emplace_back(r.bytes, r.bytes + r.size);
            seen.offsets.push_back(r.offset);
            EXPECT_EQ(seen.records.size() - 1, r.index);
        }
        seen.why = d.why;
    }
    writer.join();
    ::close(fds[0]);
    return seen;
}

TEST(TlvdumpRecordSource, GivesTheSameRecordsHoweverTheBytesArrive) {
    using tlvtest::array_of;
    using tlvtest::tlv;
    const std::vector<Bytes> records = {
        array_of({tlv(1, {7}), tlv(2, {1, 2})}),
        array_of({}),
        array_of({tlv(3, Bytes(70000 / 2, 0xAB)), tlv(4, Bytes(65000, 0xCD))}),  // longer than a read chunk
        array_of({tlv(5, {})}),
    };
    const Bytes stream = tlvtest::concat({records[0], records[1], records[2], records[3]});
    for (const size_t piece : {size_t{1000}, size_t{4096}, stream.size()}) {
        const Seen seen = read_records(stream, piece);
        EXPECT_EQ(Next::end, seen.last) << piece << ": " << seen.why;
        EXPECT_EQ(records, seen.records) << piece;
        ASSERT_EQ(4u, seen.offsets.size()) << piece;
        EXPECT_EQ(records[0].size() + records[1].size(), seen.offsets[2]) << piece;
    }
    // A byte at a time, and three at a time, through every boundary.
    const Bytes small = tlvtest::concat({records[0], records[1], records[3], records[0]});
    for (const size_t piece : {size_t{1}, size_t{3}}) {
        const Seen seen = read_records(small, piece);
        EXPECT_EQ(Next::end, seen.last) << piece << ": " << seen.why;
        EXPECT_EQ((std::vector<Bytes>{records[0], records[1], records[3], records[0]}), seen.records) << piece;
    }
    // Cut short anywhere inside the last record, the records before it
    // come out and the cut one is damaged.
    for (size_t cut = 1; cut < records[0].size(); ++cut) {
        const Bytes shorter(small.begin(), small.end() - static_cast<long>(cut));
        const Seen seen = read_records(shorter, 7);
        EXPECT_EQ(Next::damaged, seen.last) << cut;
        EXPECT_EQ(3u, seen.records.size()) << cut;
        EXPECT_EQ(records[0].size() + records[1].size() + records[3].size(), seen.offsets.back() + records[3].size());
        EXPECT_NE(std::string::npos, seen.why.find("the stream ends inside")) << cut << ": " << seen.why;
    }
}

// Frames arrive through the stream's chunks as they do in one block, and
// damaged bytes between them are passed over.
TEST(TlvdumpRecordSource, GivesTheSameFramesHoweverTheBytesArrive) {
    using tlvtest::array_of;
    using tlvtest::frame_of;
    using tlvtest::tlv;
    const std::vector<Bytes> records = {
        array_of({tlv(1, {7}), tlv(2, {1, 2})}),
        array_of({tlv(3, Bytes(70000 / 2, 0xAB)), tlv(4, Bytes(65000, 0xCD))}),  // longer than a read chunk
        array_of({}),
    };
    const Bytes garbage = {0xF8, 0xA7, 1, 2, 3};
    const Bytes stream =
        tlvtest::concat({frame_of(records[0]), garbage, frame_of(records[1]), frame_of(records[2]), garbage});
    for (const size_t piece : {size_t{1}, size_t{4096}, stream.size()}) {
        if (piece == 1 && TLVDUMP_EMULATED) continue;  // 100 000 writes through an emulator
        const Seen seen = read_records(stream, piece, Kind::framed);
        EXPECT_EQ(Next::end, seen.last) << piece << ": " << seen.why;
        EXPECT_EQ(records, seen.records) << piece;
        ASSERT_EQ(3u, seen.offsets.size()) << piece;
        EXPECT_EQ(16 + records[0].size() + garbage.size(), seen.offsets[1]) << piece;
        EXPECT_EQ((std::vector<uint64_t>{seen.offsets[1] - garbage.size(), stream.size() - garbage.size()}),
                  seen.damage_offsets)
            << piece;
    }
}

}  // namespace
}  // namespace test_record_source
