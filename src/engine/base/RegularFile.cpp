#include "engine/base/RegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace engine {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

FileRead failed(FileRead::Status status, int error) {
    FileRead result;
    result.status = status;
    result.error = error;
    return result;
}

// Reads to the end of `fd`, at most `maxBytes` + 1 bytes (the one beyond tells a file that is too large).
FileRead readAll(int fd, std::size_t sizeHint, std::size_t maxBytes) {
    FileRead result;
    const std::size_t ceiling = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    std::size_t used = 0;
    try {
        // The size from fstat is only a hint: files of /proc report 0, and a file may change while read.
        result.bytes.resize(std::min(ceiling, std::max<std::size_t>(sizeHint + 1, 4096)));
        for (;;) {
            if (used == result.bytes.size()) {
                if (used >= ceiling)
                    break;
                result.bytes.resize(std::min(ceiling, used * 2));
            }
            const ssize_t n = ::read(fd, result.bytes.data() + used, result.bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed(FileRead::Status::UNREADABLE, errno);
            }
            if (n == 0)
                break;
            used += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        return failed(FileRead::Status::UNREADABLE, ENOMEM);
    }
    if (used > maxBytes) {
        result = failed(FileRead::Status::TOO_LARGE, 0);
        result.limit = maxBytes;
        return result;
    }
    // Given back only when much of the buffer went unused (a file shorter than its first 4 KiB, or one that
    // shrank): a file as long as its size said is kept where it was read, not copied for one spare byte.
    const std::size_t spare = result.bytes.size() - used;
    result.bytes.resize(used);
    if (spare > used / 8)
        result.bytes.shrink_to_fit();
    result.status = FileRead::Status::OK;
    return result;
}

} // namespace

std::string FileRead::reason() const {
    switch (status) {
    case Status::OK:
        return "was read";
    case Status::MISSING:
        return "does not exist";
    case Status::NOT_A_FILE:
        return "is " + kind + ", not a file";
    case Status::TOO_LARGE:
        return "is larger than " + std::to_string(limit) + " bytes";
    case Status::UNREADABLE:
        return std::string("cannot be read: ") + std::strerror(error);
    }
    return "cannot be read";
}

FileRead readRegularFile(const std::string& path, std::size_t maxBytes) {
    if (path.empty())
        return failed(FileRead::Status::MISSING, ENOENT);
    // Something that is not a regular file is not even opened: opening a device or a FIFO can have effects
    // of its own (a FIFO's waiting writer would be released into a pipe that is closed at once).
    if (std::string kind = nonFileKind(path); !kind.empty()) {
        FileRead result = failed(FileRead::Status::NOT_A_FILE, 0);
        result.kind = std::move(kind);
        return result;
    }
    // The kind is checked again on the opened descriptor, which is what is read (the path may have changed in
    // between). O_NONBLOCK: should a FIFO be there by then, opening it does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return failed(error == ENOENT || error == ENOTDIR ? FileRead::Status::MISSING
                                                          : FileRead::Status::UNREADABLE,
                      error);
    }
    struct stat info {};
    FileRead result;
    if (::fstat(fd, &info) != 0) {
        result = failed(FileRead::Status::UNREADABLE, errno);
    } else if (!S_ISREG(info.st_mode)) {
        result = failed(FileRead::Status::NOT_A_FILE, 0);
        result.kind = kindOf(info.st_mode);
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result = failed(FileRead::Status::TOO_LARGE, 0);
        result.limit = maxBytes;
    } else {
        result = readAll(fd, static_cast<std::size_t>(info.st_size), maxBytes);
    }
    ::close(fd);
    return result;
}

std::string nonFileKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return "";
    return kindOf(info.st_mode);
}

} // namespace engine
