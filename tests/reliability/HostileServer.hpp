#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

// A loopback HTTP server that misbehaves on purpose, one behaviour per path (each connection serves one
// request and is closed):
//   /silent...        reads the request and never answers
//   /trickle...       promises 1000 bytes and sends one byte every 2 s
//   /endless...       a 200 without length whose body never ends
//   /truncated...     promises 1000 bytes, sends 500 and hangs up
//   /status/NNN       that status with a short body
//   /redirect-loop    redirects to itself
//   /to-file, /to-ftp redirects to file:///etc/passwd or an ftp: address
//   /notpng/...       200 with bytes that are not a PNG
//   /rpc/...          200 with the configured start-up answer
//   anything else     200 with the configured picture, sent in slices (`setPictureSlices`)
// Only 127.0.0.1; at most `kMaxConnections` are ever served, and the destructor ends every connection.
class HostileServer {
public:
    static constexpr int kMaxConnections = 2000;

    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    void setAnswer(const std::string& body);
    void setPicture(const std::string& bytes);
    // Sends the picture in `slices` parts with `pauseMicros` between them (so a kill can land mid-transfer).
    void setPictureSlices(int slices, int pauseMicros);

    int connections() const { return connections_.load(); }
    // Body bytes written by the endless path so far.
    long long endlessBytes() const { return endlessBytes_.load(); }
    // When the first connection was accepted (steady clock); the epoch when none was.
    std::chrono::steady_clock::time_point firstAccept() const;
    // When a picture (the default path) was last sent completely; the epoch when none was.
    std::chrono::steady_clock::time_point lastPictureSent() const;
    // Request paths in arrival order.
    std::vector<std::string> paths() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool sendAll(int fd, const std::string& bytes);
    // Sleeps up to `micros`, returning early (false) when the server stops.
    bool pause(long long micros);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<long long> endlessBytes_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> openFds_;
    std::vector<std::string> paths_;
    std::string answer_ = "{}";
    std::string picture_;
    int slices_ = 1;
    int pauseMicros_ = 0;
    std::chrono::steady_clock::time_point firstAccept_{};
    std::chrono::steady_clock::time_point lastPictureSent_{};
};

// A whole PNG of 16 x 16 pixels (which the picture cache accepts) followed by letters after its end, `size`
// long in all, derived from `seed`.
std::string pngLikeBytes(std::size_t size, unsigned seed);

} // namespace reliability
