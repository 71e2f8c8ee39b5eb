// Little-endian field types for on-disk records. Each holds its bytes in disk order with
// alignment 1, so a record made of them can lie over any byte of a sector buffer, and a value
// is only reached through get()/set(): a forgotten byte-order conversion does not compile.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zelvorin {

template <typename T, std::size_t N>
struct LeField {
    std::uint8_t bytes[N];
    T get() const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < N; ++i) v |= std::uint64_t(bytes[i]) << (8 * i);
        return static_cast<T>(v);
    }
    void set(T value) {
        std::uint64_t v = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

using Le16 = LeField<std::uint16_t, 2>;
using Le32 = LeField<std::uint32_t, 4>;
using Le64 = LeField<std::uint64_t, 8>;
using LeS16 = LeField<std::int16_t, 2>;
using LeS32 = LeField<std::int32_t, 4>;
using LeS64 = LeField<std::int64_t, 8>;
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);
static_assert(sizeof(Le64) == 8 && alignof(Le64) == 1);

// Big-endian 32-bit value, for the serial number the identity sector carries most significant
// byte first.
struct Be32 {
    std::uint8_t bytes[4];
    std::uint32_t get() const {
        return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
               std::uint32_t(bytes[3]);
    }
    void set(std::uint32_t v) {
        bytes[0] = std::uint8_t(v >> 24);
        bytes[1] = std::uint8_t(v >> 16);
        bytes[2] = std::uint8_t(v >> 8);
        bytes[3] = std::uint8_t(v);
    }
};
static_assert(sizeof(Be32) == 4 && alignof(Be32) == 1);

// Places a record type over bytes of a buffer. Records are made only of byte arrays and the
// types above, so any offset is valid; the caller guarantees the buffer holds the record.
template <typename Record>
Record& RecordAt(std::uint8_t* buffer, std::size_t offset = 0) {
    static_assert(alignof(Record) == 1, "on-disk records must have alignment 1");
    return *reinterpret_cast<Record*>(buffer + offset);
}
template <typename Record>
const Record& RecordAt(const std::uint8_t* buffer, std::size_t offset = 0) {
    static_assert(alignof(Record) == 1, "on-disk records must have alignment 1");
    return *reinterpret_cast<const Record*>(buffer + offset);
}

}  // namespace zelvorin
