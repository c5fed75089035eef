#pragma once

// A small loopback HTTP server for tests: every request goes to the test's handler and is recorded in order.

#include "support/PictureBytes.hpp"

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct Received {
    std::string method;
    std::string path; // the request target, query included
    std::string body;
    std::string userAgent;
};

// A loopback server answering every request through `handler` and recording what it received, in order.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(
                    {request.method, request.target, request.body, request.get_header_value("User-Agent")});
            }
            handler_(request, response);
        };
        // One request per connection: the client's pooled connections must not hold the server's stop.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", record);
        server_.Post(".*", record);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Received> received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::vector<std::string> paths(const std::string& method) const {
        std::vector<std::string> out;
        for (const Received& r : received())
            if (r.method == method)
                out.push_back(r.path);
        return out;
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// A whole 1 x 1 PNG followed by a few bytes after its end, which tell the pictures apart (a decoder and the
// picture guard stop at the end chunk).
inline std::string pngBytes(const std::string& tail = "IDAT") {
    return test::zeroPng(1, 1) + tail;
}

} // namespace nettest
