// Reading a fuzz input front to back: single bytes for the choices a target makes, then the
// rest cut into the blocks a receive thread would hand over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A broken invariant aborts, so libFuzzer keeps the input that broke it.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    // The next byte; 0 once the input is used up.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return uint16_t(byte() << 8 | byte()); }

    // Hands the rest of the input to `use(bytes, count, flag)` in blocks of 1..maxBlock bytes.
    // A `shape` below 0x80 fixes the block size; otherwise every block is preceded by a length
    // byte whose top bit is handed on as `flag`. Each block ends where a heap buffer ends, so
    // the sanitizer sees a read past its end.
    template <class Use>
    void forEachBlock(uint8_t shape, size_t maxBlock, Use use)
    {
        const std::unique_ptr<uint8_t[]> buffer(new uint8_t[maxBlock]);
        const bool prefixed = shape >= 0x80;
        while (!empty()) {
            size_t length = shape % maxBlock + 1;
            bool flag = false;
            if (prefixed) {
                const uint8_t head = byte();
                if (empty())
                    break;
                length = (head & 0x7F) % maxBlock + 1;
                flag = (head & 0x80) != 0;
            }
            length = std::min(length, size_ - at_);
            uint8_t* const block = buffer.get() + maxBlock - length;
            std::memcpy(block, data_ + at_, length);
            at_ += length;
            use(block, int32_t(length), flag);
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
