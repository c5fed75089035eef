#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// What became of one read of a file.
struct FileRead {
    enum class Status {
        OK,
        MISSING,    // nothing of that name (or a folder on the way is missing)
        NOT_A_FILE, // a directory, FIFO, device or socket: never opened for reading
        TOO_LARGE,  // more bytes than the caller's limit
        UNREADABLE  // it exists but cannot be opened or read (permissions, I/O error)
    };

    Status status = Status::MISSING;
    std::vector<char> bytes; // the whole file when OK, else empty
    int error = 0;           // errno of a failed open or read
    std::string kind;        // NOT_A_FILE: "a directory", "a FIFO", "a device", "a socket"
    std::size_t limit = 0;   // the caller's limit, for TOO_LARGE

    bool ok() const { return status == Status::OK; }
    // Why the read failed, to follow the file's name in a log line ("is a directory, not a file").
    std::string reason() const;
};

// Reads a whole regular file of at most `maxBytes` bytes; the one way the program reads a file. Never
// throws and never blocks on a FIFO: anything else than a regular file is not opened, the file is opened
// non-blocking and its kind is checked again on the opened descriptor, so what is checked is what is read. A
// file that grows past the limit while it is read counts as too large; memory never exceeds the limit.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes);

// What stands at `path` (through symbolic links) when it is something other than a regular file: "a
// directory", "a FIFO", "a device", "a socket"; "" when it is a regular file or nothing is there. A writer
// checks it before replacing the place.
std::string nonFileKind(const std::string& path);

} // namespace engine
