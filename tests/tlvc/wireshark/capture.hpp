// SPDX-License-Identifier: MIT
// A capture file in the classic pcap format, written by hand: each record
// in an Ethernet frame with IPv4 and UDP (or TCP) headers, as a sniffer
// would have seen it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/buffer.hpp"

namespace dissector_test {

using tlvtest::Bytes;

class Capture {
public:
    // One datagram to `port`; returns its frame number (from 1).
    int udp(uint16_t port, const Bytes &payload) {
        Bytes transport;
        put16(transport, kClientPort);
        put16(transport, port);
        put16(transport, static_cast<uint16_t>(8 + payload.size()));
        put16(transport, 0);  // no checksum
        return frame(17, transport, payload);
    }

    // The next segment of one TCP stream to `port`.
    int tcp(uint16_t port, const Bytes &payload) {
        Bytes transport;
        put16(transport, kClientPort);
        put16(transport, port);
        put32(transport, sequence_);
        put32(transport, 1);                          // acknowledgement
        transport.push_back(5 << 4);                  // 20-byte header
        transport.push_back(0x18);                    // PSH, ACK
        put16(transport, 65535);                      // window
        put16(transport, 0);                          // checksum
        put16(transport, 0);                          // urgent pointer
        sequence_ += static_cast<uint32_t>(payload.size());
        return frame(6, transport, payload);
    }

    // The whole file: the global header (microsecond stamps, Ethernet),
    // then each frame behind its record header.
    Bytes file() const {
        Bytes out;
        put32le(out, 0xa1b2c3d4);
        put16le(out, 2);
        put16le(out, 4);
        put32le(out, 0);      // time zone
        put32le(out, 0);      // accuracy
        put32le(out, 65535);  // snapshot length
        put32le(out, 1);      // Ethernet
        for (size_t i = 0; i < frames_.size(); ++i) {
            put32le(out, static_cast<uint32_t>(i + 1));  // seconds
            put32le(out, 0);
            put32le(out, static_cast<uint32_t>(frames_[i].size()));
            put32le(out, static_cast<uint32_t>(frames_[i].size()));
            out.insert(out.end(), frames_[i].begin(), frames_[i].end());
        }
        return out;
    }

private:
    static constexpr uint16_t kClientPort = 40000;

    static void put16(Bytes &b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    static void put32(Bytes &b, uint32_t v) {
        put16(b, static_cast<uint16_t>(v >> 16));
        put16(b, static_cast<uint16_t>(v));
    }
    static void put16le(Bytes &b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void put32le(Bytes &b, uint32_t v) {
        put16le(b, static_cast<uint16_t>(v));
        put16le(b, static_cast<uint16_t>(v >> 16));
    }

    int frame(uint8_t protocol, const Bytes &transport, const Bytes &payload) {
        Bytes f = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00};  // Ethernet, IPv4
        f.push_back(0x45);  // IPv4, 20-byte header
        f.push_back(0);
        put16(f, static_cast<uint16_t>(20 + transport.size() + payload.size()));
        put16(f, static_cast<uint16_t>(frames_.size()));  // identification
        put16(f, 0);                                        // not fragmented
        f.push_back(64);                                    // TTL
        f.push_back(protocol);
        put16(f, 0);  // checksum, not checked
        for (uint8_t b : {10, 0, 0, 1, 10, 0, 0, 2}) f.push_back(b);
        f.insert(f.end(), transport.begin(), transport.end());
        f.insert(f.end(), payload.begin(), payload.end());
        frames_.push_back(f);
        return static_cast<int>(frames_.size());
    }

    std::vector<Bytes> frames_;
    uint32_t sequence_ = 1;
};

}  // namespace dissector_test
