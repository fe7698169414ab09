// SPDX-License-Identifier: MIT
// What the frame reader hands out for damaged streams: every case through
// every feed (the whole stream in memory, one byte per read, uneven reads),
// which must all give the same records and reports.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <algorithm>
#include <functional>

#include "frame_stream.hpp"

using namespace tlvtest;

namespace test_frame_damage {
namespace {

// The limit counts record bytes without the header, so the largest accepted frame takes 1016
// bytes. The false length of 900 used below stays under it, so that length is not refused for its
// size alone.
constexpr uint32_t kLargest = 1000;
constexpr Feed kFeeds[] = {Feed::memory, Feed::one_byte, Feed::uneven};

// Three records A, B, C and their stream offsets.
struct Three {
    Bytes a = record_of(20, 1), b = record_of(33, 2), c = record_of(0, 3);
    // Members are initialized in the order they are declared, so the records must stay above the
    // offsets made from them. With a 16-byte header, B starts at 16 + 20 = 36, C at 36 + 16 + 33 =
    // 85, and the stream ends at 101, as C is a header alone.
    uint64_t at_b = TLV_FRAME_HEADER_SIZE + a.size();
    uint64_t at_c = at_b + TLV_FRAME_HEADER_SIZE + b.size();
    uint64_t total = at_c + TLV_FRAME_HEADER_SIZE + c.size();
    Bytes stream = frames_of({a, b, c});
};

// Changes the length, which follows the four-byte sync word, and leaves the header check as it
// was. The header is then invalid until reseal_header is called.
void store_length(Bytes &stream, size_t frame_at, uint32_t length) {
    const uint32_t v = htonl(length);
    std::memcpy(stream.data() + frame_at + 4, &v, 4);
}

// Rewrites the header check of the frame at `frame_at` to match its header
// (a writer that meant what it wrote).
void reseal_header(Bytes &stream, size_t frame_at) {
    // The check covers the first eight bytes, sync word and length, so it has to be computed after
    // the length is stored.
    const uint32_t v = htonl(tlv_crc32c(0, stream.data() + frame_at, 8));
    std::memcpy(stream.data() + frame_at + 8, &v, 4);
}

void expect_read(const Bytes &stream, uint32_t largest, const std::vector<Event> &want,
                 const std::string &what) {
    for (Feed feed : kFeeds)
        EXPECT_EQ(want, read_all(stream, largest, feed)) << what << ", " << feed_name(feed);
}

// The stream and the expected events are both functions of the same Three, so each case states its
// offsets relative to the records instead of as fixed numbers.
struct Case {
    const char *name;
    std::function<Bytes(const Three &)> stream;
    std::function<std::vector<Event>(const Three &)> want;
    uint32_t largest = kLargest;
};

const Case kCases[] = {
    {"clean stream", [](const Three &t) { return t.stream; },
     [](const Three &t) {
         return std::vector<Event>{record_at(0, t.a), record_at(t.at_b, t.b),
                                   record_at(t.at_c, t.c), end_at(t.total)};
     }},
    {"empty stream", [](const Three &) { return Bytes{}; },
     [](const Three &) { return std::vector<Event>{end_at(0)}; }},
    {"garbage between frames, with a false sync word and a lone F8",
     [](const Three &t) {
         Bytes s(t.stream.begin(), t.stream.begin() + static_cast<long>(t.at_b));
         // The false sync word is followed by a length of 9 and by 1, 2, 3, 4 where a header check
         // would stand. The last F8 comes right before B's own F8, so a search that drops both
         // after a failed match would lose B.
         const Bytes junk = {0x01, 0xF8, 0x02, 0xF8, 0xA7, 0xC6, 0x9B, 0, 0, 0, 9,
                             1,    2,    3,    4,    5,    6,    7,    8, 9, 0xF8};
         s.insert(s.end(), junk.begin(), junk.end());
         s.insert(s.end(), t.stream.begin() + static_cast<long>(t.at_b), t.stream.end());
         return s;
     },
     [](const Three &t) {
         // The 21 bytes of junk make one report, and B moves from 36 to 57.
         return std::vector<Event>{record_at(0, t.a), damage_at(t.at_b, 21),
                                   record_at(t.at_b + 21, t.b), record_at(t.at_c + 21, t.c),
                                   end_at(t.total + 21)};
     }},
    {"garbage before the first frame and after the last",
     [](const Three &t) {
         Bytes s = {9, 9, 9};
         s.insert(s.end(), t.stream.begin(), t.stream.end());
         s.insert(s.end(), {7, 7});
         return s;
     },
     [](const Three &t) {
         return std::vector<Event>{damage_at(0, 3),
                                   record_at(3, t.a),
                                   record_at(t.at_b + 3, t.b),
                                   record_at(t.at_c + 3, t.c),
                                   damage_at(t.total + 3, 2),
                                   end_at(t.total + 5)};
     }},
    {"a damaged length pointing past the stream (header check fails)",
     [](const Three &t) {
         Bytes s = t.stream;
         store_length(s, t.at_b, 900);
         return s;
     },
     [](const Three &t) {
         return std::vector<Event>{record_at(0, t.a), damage_at(t.at_b, t.at_c - t.at_b),
                                   record_at(t.at_c, t.c), end_at(t.total)};
     }},
    {"a valid header whose length points past the stream, frames after it",
     [](const Three &t) {
         Bytes s = t.stream;
         // The resealed header claims a frame from 36 to 952 in a stream of 101 bytes. The reader
         // must go back and search the bytes after B's sync word, or C would be lost with B.
         store_length(s, t.at_b, 900);
         reseal_header(s, t.at_b);
         return s;
     },
     [](const Three &t) {
         return std::vector<Event>{record_at(0, t.a), damage_at(t.at_b, t.at_c - t.at_b),
                                   record_at(t.at_c, t.c), end_at(t.total)};
     }},
    {"a valid header whose length points past the end of the last frame",
     [](const Three &t) {
         Bytes s = t.stream;
         store_length(s, t.at_c, 900);
         reseal_header(s, t.at_c);
         return s;
     },
     [](const Three &t) {
         // No frame follows C, so the same false length gives a cut frame of the 16 bytes that are
         // there, not damage.
         return std::vector<Event>{record_at(0, t.a), record_at(t.at_b, t.b),
                                   cut_at(t.at_c, t.total - t.at_c), end_at(t.total)};
     }},
    {"a frame cut short by a writer that started again",
     [](const Three &t) {
         // B keeps its header and 4 record bytes, 20 of its 49. Its valid header asks for 29 more,
         // but only C's 16 follow, so C must be found inside the range B claims.
         Bytes s(t.stream.begin(), t.stream.begin() + static_cast<long>(t.at_b + 20));
         s.insert(s.end(), t.stream.begin() + static_cast<long>(t.at_c), t.stream.end());
         return s;
     },
     [](const Three &t) {
         return std::vector<Event>{record_at(0, t.a), damage_at(t.at_b, 20),
                                   record_at(t.at_b + 20, t.c), end_at(t.at_b + 20 + 16)};
     }},
    {"frames at the largest size, and one past it",
     [](const Three &) {
         return frames_of({record_of(kLargest, 4), record_of(kLargest + 1, 5), record_of(kLargest, 6)});
     },
     [](const Three &) {
         // The middle frame is well formed and fails only on its size. It takes 1017 bytes from
         // offset 1016, so the third starts at 2033.
         const uint64_t f = TLV_FRAME_HEADER_SIZE + kLargest;
         return std::vector<Event>{record_at(0, record_of(kLargest, 4)), damage_at(f, f + 1),
                                   record_at(2 * f + 1, record_of(kLargest, 6)),
                                   end_at(3 * f + 1)};
     }},
    {"damaged bytes, then a frame with a valid header and a damaged record: two reports",
     [](const Three &t) {
         Bytes s = t.stream;
         // A's header check fails, so its 36 bytes are found to be damage by searching for the
         // next frame.
         s[5] ^= 0x40;         // A's length
         // Byte 4 of B's record, behind an intact header. That header ends the damage before it,
         // so the reports are 36 and 49 bytes, not one of 85.
         s[t.at_b + 20] ^= 1;  // B's record
         return s;
     },
     [](const Three &t) {
         return std::vector<Event>{damage_at(0, t.at_b), damage_at(t.at_b, t.at_c - t.at_b),
                                   record_at(t.at_c, t.c), end_at(t.total)};
     }},
};

}  // namespace

TEST(FrameDamage, EachCaseGivesTheSameRecordsThroughEveryFeed) {
    const Three t;
    for (const Case &c : kCases) expect_read(c.stream(t), c.largest, c.want(t), c.name);
}

TEST(FrameDamage, EachFlippedByteOfAFrameLosesThatFrameAlone) {
    const Three t;
    // Runs over all 49 bytes of B's frame: sync word, length, checks and record must all lead to
    // the same events. A flip in the record can make an F8, but not a whole sync word.
    for (uint64_t at = t.at_b; at < t.at_c; ++at)
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes s = t.stream;
            s[at] ^= flip;
            expect_read(s, kLargest,
                        {record_at(0, t.a), damage_at(t.at_b, t.at_c - t.at_b),
                         record_at(t.at_c, t.c), end_at(t.total)},
                        "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        }
}

TEST(FrameDamage, ATruncationAtEveryOffsetKeepsTheWholeFramesBeforeIt) {
    const Three t;
    // The total closes the list, so starts[i + 1] is the end of frame i for the last frame too.
    const uint64_t starts[] = {0, t.at_b, t.at_c, t.total};
    const Bytes *records[] = {&t.a, &t.b, &t.c};
    for (uint64_t cut = 0; cut <= t.total; ++cut) {
        std::vector<Event> want;
        for (int i = 0; i < 3; ++i) {
            // A cut at 40 keeps A and leaves 4 bytes of B, a cut frame; a cut at 39 leaves 3
            // bytes, damage. A cut at 36 falls between frames and adds nothing before the end
            // event.
            if (starts[i + 1] <= cut) {
                want.push_back(record_at(starts[i], *records[i]));
            } else if (cut > starts[i]) {
                // The sync word at least makes a cut frame; less is damage.
                const uint64_t there = cut - starts[i];
                want.push_back(there >= 4 ? cut_at(starts[i], there) : damage_at(starts[i], there));
                break;
            }
        }
        want.push_back(end_at(cut));
        expect_read(Bytes(t.stream.begin(), t.stream.begin() + static_cast<long>(cut)), kLargest,
                    want, "cut at " + std::to_string(cut));
    }
}

namespace {

// The bytes an event accounts for.
uint64_t extent(const Event &e) {
    // The amount of a record leaves out its header, while damage and cut frames already count
    // stream bytes. The end event adds 0.
    return e.status == TLV_RC_OK ? TLV_FRAME_HEADER_SIZE + e.amount : e.amount;
}

}  // namespace

// Streams of random frames with random damage (flipped, inserted and
// deleted bytes, a cut end): every feed gives the same events, the events
// account for every byte of the stream once and in order, and every frame
// that no damage touched comes back.
TEST(FrameDamage, RandomDamageLosesOnlyTheFramesItTouches) {
    // The fixed seed and the local generator give the same streams on each run, so a round number
    // in a failure can be replayed.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        // Drops the low bits, which repeat quickly in a generator of this kind. The argument must
        // not be 0, which is why the damage steps first check for an empty stream.
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 150; ++round) {
        Bytes stream;
        std::vector<std::pair<uint64_t, Bytes>> frames;  // where each frame starts
        const uint32_t n = 1 + next(8);
        for (uint32_t i = 0; i < n; ++i) {
            // About one record in three may reach the largest size, 1000 included; the others stay
            // below 40 bytes.
            const Bytes r = record_of(next(3) == 0 ? next(kLargest + 1) : next(40), round + i);
            frames.emplace_back(stream.size(), r);
            const Bytes f = frame_of(r);
            stream.insert(stream.end(), f.begin(), f.end());
        }
        // Damage: each kind touches a byte range [from, to) of the clean stream.
        std::vector<std::pair<uint64_t, uint64_t>> touched;
        const uint32_t hits = next(4);
        Bytes damaged = stream;
        for (uint32_t h = 0; h < hits && !damaged.empty(); ++h) {
            const uint64_t at = next(static_cast<uint32_t>(damaged.size()));
            switch (next(3)) {
            // The mask is 1 to 255, never 0, so the byte does change.
            case 0: damaged[at] ^= static_cast<uint8_t>(1 + next(255)); break;
            case 1: damaged.insert(damaged.begin() + static_cast<long>(at), 3, 0xF8); break;
            default: damaged.erase(damaged.begin() + static_cast<long>(at)); break;
            }
            // Offsets shift after insertions and deletions: later hits are
            // judged on the clean stream only roughly, so each touches from
            // its position to the end of the stream when it shifts bytes.
            touched.emplace_back(at, at + 1);
            // There are at most three hits, and undoing one insertion of 3 bytes would take three
            // deletions more. So once bytes have shifted, the sizes stay different and later flips
            // are also marked to the end.
            if (damaged.size() != stream.size()) touched.back().second = UINT64_MAX;
        }
        if (next(4) == 0 && !damaged.empty()) {
            // The cut is below the current size, so at least one byte is lost.
            const uint64_t cut = next(static_cast<uint32_t>(damaged.size()));
            damaged.resize(cut);
            touched.emplace_back(cut, UINT64_MAX);
        }

        const std::vector<Event> events = read_all(damaged, kLargest, Feed::memory);
        for (Feed feed : {Feed::one_byte, Feed::uneven})
            ASSERT_EQ(events, read_all(damaged, kLargest, feed)) << "round " << round;
        uint64_t covered = 0;
        for (const Event &e : events) {
            // Each event must start where the one before it ended, which rules out gaps and
            // overlaps; the sum after the loop rules out bytes left over at the end.
            ASSERT_EQ(covered, e.offset) << "round " << round << ": " << e;
            covered += extent(e);
        }
        ASSERT_EQ(damaged.size(), covered) << "round " << round;

        for (const auto &[at, record] : frames) {
            const uint64_t end = at + TLV_FRAME_HEADER_SIZE + record.size();
            bool hit = false;
            // Both ranges are half open: an insertion exactly at a frame's end does not touch it,
            // one at its first byte does.
            for (const auto &[from, to] : touched) hit = hit || (from < end && to > at);
            if (hit) continue;
            // The clean offset still holds here, because a hit that shifts bytes marks everything
            // after it as touched.
            EXPECT_NE(events.end(), std::find(events.begin(), events.end(), record_at(at, record)))
                << "round " << round << ": the untouched frame at " << at << " is lost";
        }
    }
}

}  // namespace test_frame_damage
