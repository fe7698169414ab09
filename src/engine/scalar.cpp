// Scalars that travel in network byte order.
#include <arpa/inet.h>

#include "engine.hpp"

namespace tlv::engine {

bool host_is_big_endian() { return htonl(0xdeadbeef) == 0xdeadbeef; }

void swap_scalar(uint8_t *bytes, int64_t size) {
    switch (size) {
    case 2: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        v = htons(v);
        std::memcpy(bytes, &v, 2);
        break;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        v = htonl(v);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case 8: {
        // Network order is most significant byte first: the two halves swap
        // places and each is converted.
        uint32_t hi, lo;
        std::memcpy(&hi, bytes, 4);
        std::memcpy(&lo, bytes + 4, 4);
        if (host_is_big_endian()) break;
        hi = htonl(hi);
        lo = htonl(lo);
        std::memcpy(bytes, &lo, 4);
        std::memcpy(bytes + 4, &hi, 4);
        break;
    }
    default:
        break;
    }
}

}  // namespace tlv::engine
