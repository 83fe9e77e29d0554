/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The file an encode writes (a ByteSink), held by one job at a time: it is opened
 * without truncating, an exclusive advisory lock (flock) is taken without
 * waiting, and only then is it emptied, so that a second job on the same
 * file fails at once and leaves the first one's recording untouched. The
 * lock lasts until the file is closed.
 *
 * Appended bytes go straight to the operating system (no buffering here):
 * once Append returns they survive the end of the process. WriteAt rewrites
 * bytes in place, as the container's header is rewritten at each flush.
 *
 * Every operation returns 0 or a negative FFmpeg error (AVERROR of errno);
 * a file held by another job gives kFileInUse.
 */
#ifndef VANTROPEU_PRODUCER_OUTPUT_FILE_H
#define VANTROPEU_PRODUCER_OUTPUT_FILE_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

#include "byte_sink.h"

namespace encsession {

constexpr int kFileInUse = AVERROR(EBUSY);

class OutputFile final : public ByteSink {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    // Creates or takes over the file, locked and empty.
    int Open(const std::string& path);
    // Writes every byte at the end of the file.
    int Append(const std::uint8_t* data, std::size_t size);
    // Writes every byte at offset, inside the file or at its end.
    int WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t size) override;
    // Cuts the file to size bytes.
    int Truncate(std::int64_t size) override;
    // Releases the lock and closes the file.
    int Close() override;

    bool is_open() const override { return fd_ >= 0; }
    const std::string& name() const override { return path_; }
    std::int64_t size() const { return size_; }

private:
    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

}  // namespace encsession

#endif
