/*
 * Listens on a loopback port the kernel picks and answers each connection on its own thread,
 * choosing a faulty or configured reply by request path. The accept loop registers a descriptor
 * and starts a worker, which reads the request, copies the configured replies, sends one and
 * closes. One mutex guards the configuration, the records and the descriptor and worker lists,
 * while the stop flag and counters are atomic. Waits come in short steps or end when the
 * destructor shuts the sockets down, so stopping never depends on a client.
 */
#include "HostileServer.hpp"

#include "support/PictureBytes.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace reliability {

// If bind or listen fails, no thread starts and the port stays 0. The thread comes last because it
// reads the listening descriptor without a lock.
HostileServer::HostileServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0)
        return;
    // Port 0 asked the kernel for a free port, so the number has to be read back before a URL can
    // be built.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters. Once the accept thread is joined, no worker can be added, so the list is
// walked without the lock. Shutting the sockets down wakes workers blocked in recv or send. The
// lock is released before joining because each worker needs it to finish.
HostileServer::~HostileServer() {
    stopping_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_)
        worker.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

std::string HostileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HostileServer::setAnswer(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = body;
}

void HostileServer::setPicture(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_ = bytes;
}

void HostileServer::setPictureSlices(int slices, int pauseMicros) {
    std::lock_guard<std::mutex> lock(mutex_);
    // At least 1, since serve() divides by this value.
    slices_ = std::max(1, slices);
    pauseMicros_ = pauseMicros;
}

std::chrono::steady_clock::time_point HostileServer::firstAccept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstAccept_;
}

std::chrono::steady_clock::time_point HostileServer::lastPictureSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPictureSent_;
}

std::vector<std::string> HostileServer::paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

void HostileServer::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        // The 50 ms timeout lets the loop notice the stop flag when nobody connects.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The counter is never decremented, so this caps connections over the server's lifetime,
        // not simultaneous ones. Later ones are closed unanswered.
        if (connections_.load() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (firstAccept_ == std::chrono::steady_clock::time_point{})
            firstAccept_ = std::chrono::steady_clock::now();
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

// Sleeps in steps of at most 20 ms, so even a 2 s pause notices a stop quickly.
bool HostileServer::pause(long long micros) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(
            std::chrono::microseconds(20000),
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now())));
    }
    return !stopping_;
}

bool HostileServer::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client's
        // hang-up into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Each extra header must bring its own line end, because the blank line that closes the head
// follows directly.
std::string response(int status, const std::string& extraHeaders, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

void HostileServer::serve(int fd) {
    // The request head, then as much body as it announces (so closing never resets unread bytes).
    std::string request;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos && request.size() < 65536 && !stopping_) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
        // Searches the whole buffer, as the blank line may be split between two reads.
        headEnd = request.find("\r\n\r\n");
    }
    std::string path;
    if (headEnd != std::string::npos) {
        const std::size_t space = request.find(' ');
        const std::size_t next = request.find(' ', space + 1);
        // For "GET /a.png HTTP/1.1" the spaces are at 3 and 10, so 6 characters from index 4 give
        // "/a.png".
        if (space != std::string::npos && next != std::string::npos)
            path = request.substr(space + 1, next - space - 1);
        const char* lengthHeader = "Content-Length: ";
        const std::size_t at = request.find(lengthHeader);
        if (at != std::string::npos && at < headEnd) {
            const std::size_t wanted = std::stoul(request.substr(at + std::strlen(lengthHeader)));
            // Bytes past the head and its 4-byte terminator are body. The terminator was found, so
            // the subtraction cannot wrap.
            while (request.size() - headEnd - 4 < wanted && !stopping_) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    std::string answer, picture;
    int slices = 1, pauseMicros = 0;
    {
        // Copied so that slow sends run without the lock; a setter affects only requests that get
        // here later. The path is recorded before any reply goes out.
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        answer = answer_;
        picture = picture_;
        slices = slices_;
        pauseMicros = pauseMicros_;
    }

    if (startsWith(path, "/silent")) {
        while (pause(1000000)) {
        }
    } else if (startsWith(path, "/trickle")) {
        // The pause precedes each byte, so the first body byte comes 2 s after the head.
        if (sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n"))
            for (int i = 0; i < 1000 && pause(2000000) && sendAll(fd, "x"); ++i) {
            }
    } else if (startsWith(path, "/endless")) {
        // Without a length the body lasts until the connection closes. Only chunks sent whole are
        // counted.
        const std::string chunk(65536, 'e');
        if (sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            while (!stopping_ && sendAll(fd, chunk))
                endlessBytes_ += static_cast<long long>(chunk.size());
    } else if (startsWith(path, "/truncated")) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n" +
                        pngLikeBytes(500, 1));
    } else if (startsWith(path, "/status/")) {
        // Skips the 8 characters of the prefix; atoi stops at the first non-digit, so anything
        // after the number is ignored.
        sendAll(fd, response(std::atoi(path.c_str() + 8), "", "status page"));
    } else if (path == "/redirect-loop") {
        sendAll(fd, response(302, "Location: " + url("/redirect-loop") + "\r\n", ""));
    } else if (path == "/to-file") {
        sendAll(fd, response(302, "Location: file:///etc/passwd\r\n", ""));
    } else if (path == "/to-ftp") {
        sendAll(fd, response(302, "Location: ftp://127.0.0.1:" + std::to_string(port_) + "/x.png\r\n", ""));
    } else if (startsWith(path, "/notpng")) {
        sendAll(fd, response(200, "", "GIF89a not a png at all"));
    } else if (startsWith(path, "/rpc/")) {
        sendAll(fd, response(200, "", answer));
    } else {
        const std::string head =
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(picture.size()) +
            "\r\n\r\n";
        bool open = sendAll(fd, head);
        // Rounding up keeps the step above zero when the picture has fewer bytes than slices.
        // 200000 bytes in 8 slices gives steps of 25001, the last one carrying 24993.
        const std::size_t slice = picture.size() / static_cast<std::size_t>(slices) + 1;
        for (std::size_t at = 0; open && at < picture.size(); at += slice) {
            open = sendAll(fd, picture.substr(at, slice));
            if (open && pauseMicros > 0 && at + slice < picture.size())
                open = pause(pauseMicros);
        }
        if (open) {
            std::lock_guard<std::mutex> lock(mutex_);
            lastPictureSent_ = std::chrono::steady_clock::now();
        }
    }
    // Removing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has already been closed and reused.
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

// The same size and seed give the same bytes, so a test can rebuild the expected picture. A size
// below the PNG's own length cuts it short.
std::string pngLikeBytes(std::size_t size, unsigned seed) {
    std::string bytes = test::zeroPng(16, 16).substr(0, size);
    std::mt19937 random(seed);
    while (bytes.size() < size)
        bytes += static_cast<char>('a' + random() % 26);
    return bytes;
}

} // namespace reliability
