/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace encsession {

namespace {

int LastError() { return AVERROR(errno); }

// Writes all of size bytes at offset, resuming after partial writes.
int WriteFully(int fd, std::int64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

}  // namespace

OutputFile::~OutputFile() { Close(); }

int OutputFile::Open(const std::string& path) {
    Close();
    path_ = path;
    // No O_TRUNC: the file is emptied only once it is ours.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return LastError();
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? kFileInUse : LastError();
        Close();
        return error;
    }
    // A device (a terminal, /dev/null, /dev/full) has no length to empty.
    struct stat facts {};
    if (fstat(fd_, &facts) != 0 || (S_ISREG(facts.st_mode) && ftruncate(fd_, 0) != 0)) {
        const int error = LastError();
        Close();
        return error;
    }
    size_ = 0;
    return 0;
}

int OutputFile::Append(const std::uint8_t* data, std::size_t size) { return WriteAt(size_, data, size); }

int OutputFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0) {
        return AVERROR(EBADF);
    }
    const int error = WriteFully(fd_, offset, data, size);
    if (error >= 0 && offset + static_cast<std::int64_t>(size) > size_) {
        size_ = offset + static_cast<std::int64_t>(size);
    }
    return error;
}

int OutputFile::Truncate(std::int64_t size) {
    if (fd_ < 0) {
        return AVERROR(EBADF);
    }
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return LastError();
    }
    size_ = size;
    return 0;
}

int OutputFile::Close() {
    if (fd_ < 0) {
        return 0;
    }
    // Closing the descriptor also releases the lock.
    const int result = close(fd_) == 0 ? 0 : LastError();
    fd_ = -1;
    size_ = 0;
    return result;
}

}  // namespace encsession
