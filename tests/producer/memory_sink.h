/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * A byte sink that holds what a muxer writes in memory, so that a test
 * reads a file's bytes without a file; it can refuse to grow beyond a
 * capacity, as a full disk does.
 */
#ifndef VANTROPEU_TESTS_PRODUCER_MEMORY_SINK_H
#define VANTROPEU_TESTS_PRODUCER_MEMORY_SINK_H

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "byte_sink.h"

namespace memory_sink {

class MemorySink final : public encsession::ByteSink {
public:
    // A write that would hold more than `capacity` bytes fails with ENOSPC
    // (-1: no limit).
    explicit MemorySink(std::int64_t capacity = -1) : capacity_(capacity) {}

    int WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t size) override {
        if (!open_) {
            return AVERROR(EBADF);
        }
        if (capacity_ >= 0 && offset + static_cast<std::int64_t>(size) > capacity_) {
            return AVERROR(ENOSPC);
        }
        const std::size_t at = static_cast<std::size_t>(offset);
        if (bytes_.size() < at + size) {
            bytes_.resize(at + size);
        }
        std::copy(data, data + size, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return 0;
    }
    int Truncate(std::int64_t size) override {
        bytes_.resize(static_cast<std::size_t>(size));
        return 0;
    }
    int Close() override {
        open_ = false;
        return 0;
    }
    bool is_open() const override { return open_; }
    const std::string& name() const override { return name_; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t capacity_;
    bool open_ = true;
    const std::string name_ = "memory";
};

}  // namespace memory_sink

#endif
