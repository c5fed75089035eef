/*
 * Runs the shared HttpClient against servers on the loopback interface and compares what the
 * handlers, the trace and the servers saw. An httplib server shared by the suite can hold answers
 * back, and a raw socket server sends fixed bytes or stays silent, for hosts that misbehave. A
 * test sends requests and then pumps the client on its own thread, which is where the handlers
 * run. Client, limits and server outlive a single test, so the fixture resets the limits, the
 * record of requests and the hold around each one.
 */
#include "engine/http/HttpClient.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Ref.hpp"
#include "engine/base/Trace.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using engine::HttpClient;
using engine::HttpLimits;
using engine::HttpRequest;
using engine::HttpResponse;

namespace {

// What the loopback server saw of each request.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    // A multimap keeps a header that was sent twice as two entries. Its keys compare by exact
    // case, so a lookup must spell the name as it was sent.
    std::multimap<std::string, std::string> headers;
    // The client's source port as text. Requests with the same value came over the same
    // connection, which is how the tests count connections.
    std::string remotePort;
};

// Answers on loopback; besides quick paths it holds two report paths until release(): /held answers
// nothing, /trickle sends its 1000-byte answer a byte at a time, fast enough for the stall watch.
class TestServer {
public:
    // Both the length announced for /trickle and the end point from which the remainder is worked
    // out on release.
    static constexpr std::size_t kTrickleBytes = 1000;

    TestServer() {
        // Kept-alive connections stay open for the whole test (the client's limit, not the server's, counts).
        server_.set_keep_alive_max_count(1000);
        server_.Post("/held", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting gives up `mutex_`, so other handlers can still record their requests while
            // this one is held. After release() the predicate is already true and the wait returns
            // at once.
            released_.wait(lock, [this] { return !holding_; });
            res.set_content("held", "text/plain");
        });
        server_.Post("/trickle", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // httplib calls the provider again and again with a growing offset until the announced
            // length has been written.
            res.set_content_provider(kTrickleBytes, "text/plain",
                                     [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::unique_lock<std::mutex> lock(mutex_);
                                         // One byte every 200 ms is about 5 bytes a second, so the
                                         // full answer would take some 200 seconds. A release
                                         // wakes the wait early.
                                         released_.wait_for(lock, std::chrono::milliseconds(200),
                                                            [this] { return !holding_; });
                                         // While held, one byte; once released, all that is left.
                                         // After 12 bytes, for example, the offset is 12 and the
                                         // last write carries 988.
                                         const std::size_t count = holding_ ? 1 : kTrickleBytes - offset;
                                         // The lock goes before the write, so a slow socket does
                                         // not block the other handlers or the test thread.
                                         lock.unlock();
                                         return sink.write(std::string(count, 't').data(), count);
                                     });
        });
        server_.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("hello world", "text/plain");
        });
        server_.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) // a 204 carries no body
                res.set_content("status body", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Long enough for a /hello sent afterwards to finish first, which the test of the
            // handler order relies on.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("slow", "text/plain");
        });
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.body, "application/octet-stream");
        });
        server_.Get("/loop", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Redirects to itself, so only the client's own limit on redirects ends the chain.
            res.set_redirect("/loop");
        });
        server_.Get("/to-file", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("file:///etc/passwd");
        });
        server_.Get(R"(/big/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        // The port is chosen before the thread starts, so `port_` is set by the time a test can
        // ask for a URL.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until the server really runs, so that neither a first request nor an early stop()
        // can come before the listening loop.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        // The release has to come first: a handler still waiting in /held would keep the server's
        // threads from ending, and the join would hang.
        release();
        server_.stop();
        thread_.join();
    }
    // Lets held and trickling answers finish (at once); hold() makes later ones wait again.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        released_.notify_all();
    }
    // Needed after each release(), because the flag stays down until someone raises it again.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, since the server's threads may append to the list while
    // a test walks through it.
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
    // The handlers call this before they wait or answer, so a request that is being held already
    // shows up in seen().
    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({req.method,
                         req.path,
                         req.body,
                         {req.headers.begin(), req.headers.end()},
                         req.get_header_value("REMOTE_PORT")});
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards `holding_` and `seen_`, which the server's threads and the test thread both use.
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = true;
    std::vector<Seen> seen_;
};

// A loopback port that answers every connection with the same raw bytes once it has read the request head,
// and then closes it; without bytes it never answers (connections stay open until the server ends).
class RawServer {
public:
    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns; the system queues the connection until serve() accepts it.
    explicit RawServer(std::string answer = "") : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        // `sin_port` was left at 0, which lets the system pick a free port; getsockname reads back
        // which one it was.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        // serve() sees the flag within one poll interval. The descriptors are closed only after
        // the join, when the thread can no longer use them.
        stopping_ = true;
        thread_.join();
        for (int fd : open_)
            ::close(fd);
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }

private:
    void serve() {
        while (!stopping_) {
            // Polls for 20 ms at a time instead of blocking in accept, so that the stop flag is
            // looked at regularly.
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection < 0)
                continue;
            // Keeping the descriptor open makes the client see a host that accepted and says
            // nothing; closing it would end the request at once.
            if (answer_.empty()) {
                open_.push_back(connection);
                continue;
            }
            std::string head;
            char buffer[1024];
            // The head can arrive in pieces, so the blank line is searched for in all the text so
            // far. Reading before answering matters: closing a socket with unread input can reset
            // the connection and lose the answer.
            while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
                pollfd readable{connection, POLLIN, 0};
                if (::poll(&readable, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            ::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        }
    }
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Used by the serving thread while it runs and by the destructor after the join, so it needs
    // no lock.
    std::vector<int> open_;
};

// What a handler saw, copied so that it can be checked after the response is gone. The defaults
// tell cases apart: a status of -1 means that no handler ran, while 0 is what a request without an
// HTTP answer reports.
struct Outcome {
    bool called = false;
    bool ok = false;
    long status = -1;
    std::string body;
    std::string error;
    std::thread::id thread;
};

// One server serves the whole suite, while the trace lines and their listener belong to a single
// test. Because the client is shared too, SetUp and TearDown both put the default limits back.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() {
        // The client ends first, so none of its transfers is still talking to the server when that
        // is deleted.
        HttpClient::shared().shutdown();
        delete server_;
    }
    void SetUp() override {
        HttpClient::shared().setLimits(HttpLimits{});
        server_->forget();
        server_->hold();
        // The listener captures `this`, so TearDown has to remove it before the fixture object
        // goes away.
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        server_->release(); // nothing a test left held delays the next one
        // Comes after the release: with answers still held, this would wait until a limit of the
        // client ended them. It also comes before the listener is removed, so the last events are
        // still collected.
        HttpClient::shared().waitAndDispatch();
        engine::Trace::shared().removeListener(listener_);
        HttpClient::shared().setLimits(HttpLimits{});
    }

    // Sends one request without waiting for it; its handler fills `outcome`. The caller releases the request.
    static HttpRequest* start(const std::string& url, Outcome& outcome,
                              HttpRequest::Type type = HttpRequest::Type::GET, const std::string& body = "",
                              HttpRequest::Lane lane = HttpRequest::Lane::Main) {
        // The new request starts with one reference, which stays with the caller; the client holds
        // its own while the request is under way.
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setRequestType(type);
        request->setLane(lane);
        // Passing pointer and size keeps zero bytes inside the body.
        request->setRequestData(body.data(), body.size());
        // `outcome` is captured by reference and has to stay in place until the handler has run.
        // Tests that keep outcomes in a vector therefore give it its full size before the first
        // send.
        request->setResponseCallback([&outcome](HttpClient*, HttpResponse* response) {
            outcome.called = true;
            outcome.ok = response->isSucceed();
            outcome.status = response->getResponseCode();
            outcome.body.assign(response->getResponseData().begin(), response->getResponseData().end());
            outcome.error = response->getErrorBuffer();
            outcome.thread = std::this_thread::get_id();
        });
        HttpClient::shared().send(request);
        return request;
    }

    // Sends one request, waits for it and returns what its handler saw.
    Outcome perform(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET,
                    const std::string& body = "") {
        // A local is enough here, because waitAndDispatch runs the handler before this method
        // returns.
        Outcome outcome;
        HttpRequest* request = start(url, outcome, type, body);
        HttpClient::shared().waitAndDispatch();
        // The client let go of its reference once the handler ran.
        EXPECT_EQ(request->getReferenceCount(), 1u);
        request->release();
        EXPECT_TRUE(outcome.called) << url;
        return outcome;
    }

    // Delivers finished responses, as a window's frames do, until `done` holds (false after a generous bound
    // that only keeps a broken client from hanging the test).
    template <typename Pred> static bool dispatchUntil(const Pred& done) {
        // The bound uses the steady clock, so a change of the system time neither shortens nor
        // lengthens it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            HttpClient::shared().dispatchResponses();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, so a condition that came true in the last round still counts even if the
        // time is up.
        return done();
    }

    // Looks at the lines collected since the test began or last cleared `lines_`, which is why
    // loops clear it before each round.
    std::vector<rapidjson::Document> events(const char* ev) const { return test::parsedEvents(lines_, ev); }

    static TestServer* server_;
    std::vector<std::string> lines_;
    int listener_ = 0;
};

TestServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, SuccessDeliversStatusAndBodyOnTheDispatchingThreadAndIsTraced) {
    const Outcome outcome = perform(server_->url("/hello"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, "hello world");
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());

    const auto sent = events("http");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0]["method"].GetString(), "GET");
    EXPECT_EQ(sent[0]["url"].GetString(), server_->url("/hello"));
    EXPECT_STREQ(sent[0]["body"].GetString(), "");
    const auto done = events("http_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["url"].GetString(), server_->url("/hello"));
    EXPECT_TRUE(done[0]["ok"].GetBool());
    EXPECT_EQ(done[0]["status"].GetInt(), 200);
    // The 11 bytes of "hello world".
    EXPECT_EQ(done[0]["bytes"].GetInt(), 11);
    EXPECT_TRUE(done[0]["ms"].IsInt64());
}

TEST_F(HttpClientTest, NonSuccessStatusesFailButKeepStatusAndBody) {
    for (int status : {201, 204, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const Outcome outcome = perform(server_->url("/status/" + std::to_string(status)));
        // Splits the list: 201 and 204 are successes, while 404, 500 and 503 fail and still hand
        // over their status and body.
        EXPECT_EQ(outcome.ok, status < 300);
        EXPECT_EQ(outcome.status, status);
        if (status != 204) {
            EXPECT_EQ(outcome.body, "status body");
        }
    }
}

TEST_F(HttpClientTest, PostSendsExactlyTheBodyBytesWithoutExtraHeaders) {
    // The second body has a zero byte in it, so its length of 15 is given explicitly; without it
    // the string would end after six characters. The empty body must still go out as a POST with a
    // Content-Length of 0.
    const std::string bodies[] = {"os=android&package_name=com.example&language=korean",
                                  std::string("a=&=b&\0\xff\x01 space", 15), ""};
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        // Both records are emptied for each body, so the counts of one below refer to this round
        // alone.
        server_->forget();
        lines_.clear();
        const Outcome outcome = perform(server_->url("/echo"), HttpRequest::Type::POST, body);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.body, body);
        const auto seen = server_->seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].body, body);
        ASSERT_EQ(seen[0].headers.count("Content-Length"), 1u);
        EXPECT_EQ(seen[0].headers.find("Content-Length")->second, std::to_string(body.size()));
        // Only what curl needs for a form POST; the server's own REMOTE_/LOCAL_ entries are not headers.
        const std::set<std::string> allowed = {"Host",        "Accept",      "Content-Length", "Content-Type",
                                               "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",     "LOCAL_PORT"};
        for (const auto& [name, value] : seen[0].headers)
            EXPECT_TRUE(allowed.count(name)) << "unexpected header " << name << ": " << value;
        const auto sent = events("http");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_STREQ(sent[0]["method"].GetString(), "POST");
        // The byte 0xff is not valid UTF-8, so the body that contains it is not compared with the
        // text in the trace.
        if (body.find('\xff') == std::string::npos) {
            EXPECT_EQ(std::string(sent[0]["body"].GetString(), sent[0]["body"].GetStringLength()), body);
        }
    }
}

TEST_F(HttpClientTest, RedirectLoopStopsAfterFiveFollows) {
    const Outcome outcome = perform(server_->url("/loop"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(server_->seen().size(), 6u); // the first request and five redirects
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpokenAlsoAfterARedirect) {
    const Outcome redirected = perform(server_->url("/to-file"));
    EXPECT_FALSE(redirected.ok);
    // A passwd file normally has a "root:" entry, so finding none shows that the redirect did not
    // deliver the local file.
    EXPECT_EQ(redirected.body.find("root:"), std::string::npos);
    const Outcome direct = perform("file:///etc/passwd");
    EXPECT_FALSE(direct.ok);
    // No HTTP exchange took place, so there is no status to report.
    EXPECT_EQ(direct.status, 0);
    EXPECT_TRUE(direct.body.empty());
}

TEST_F(HttpClientTest, BodyBeyondTheCapIsCutAndFails) {
    HttpLimits limits;
    limits.maxBodyBytes = 1000;
    HttpClient::shared().setLimits(limits);
    // A body of exactly the cap still succeeds; the limit is crossed only by a byte beyond it.
    const Outcome atCap = perform(server_->url("/big/1000"));
    EXPECT_TRUE(atCap.ok);
    EXPECT_EQ(atCap.body.size(), 1000u);
    lines_.clear();
    const Outcome beyond = perform(server_->url("/big/200000"));
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.body.size(), 1000u);
    const auto done = events("http_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_FALSE(done[0]["ok"].GetBool());
    // Counts the bytes that were kept, not the 200000 that the server offered.
    EXPECT_EQ(done[0]["bytes"].GetInt(), 1000);
}

// Raw answers, each closed after its body: a body whose declared length cannot be read, or that ends short of
// it, is a failure, never a success with what happened to arrive.
TEST_F(HttpClientTest, ABodyWhoseEndCannotBeTrustedFails) {
    struct Case {
        const char* name;
        const char* headers;
        const char* body;
        bool ok;
    };
    // The first four rows have an end the client can determine, including a length listed twice
    // with equal values. Most of the failing rows carry a complete "hello", so it is the length
    // header alone that must make them fail; the short and the overflowing row also promise more
    // than arrives.
    const Case cases[] = {
        {"exact length", "Content-Length: 5\r\n", "hello", true},
        {"chunked", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n", true},
        {"no length, ended by the close", "", "hello", true},
        {"the same length listed twice", "Content-Length: 5, 5\r\n", "hello", true},
        {"short body", "Content-Length: 10\r\n", "hello", false},
        {"overflowing length, short body", "Content-Length: 99999999999999999999999\r\n", "hello", false},
        {"negative length", "Content-Length: -5\r\n", "hello", false},
        {"garbage length", "Content-Length: five\r\n", "hello", false},
        {"digits then garbage", "Content-Length: 5x\r\n", "hello", false},
        {"two different lengths", "Content-Length: 5\r\nContent-Length: 7\r\n", "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each header string brings its own line end, so the extra one forms the blank line before
        // the body. With an empty string the answer has no length and ends with the close.
        RawServer raw(std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n") + c.headers + "\r\n" + c.body);
        lines_.clear();
        const Outcome outcome = perform(raw.url());
        EXPECT_EQ(outcome.ok, c.ok);
        // What a failed request leaves in the body is not pinned here.
        if (c.ok) {
            EXPECT_EQ(outcome.body, "hello");
        }
        const auto done = events("http_done");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0]["ok"].GetBool(), c.ok);
    }
}

TEST_F(HttpClientTest, ServerThatNeverAnswersFailsAfterTheLowSpeedLimit) {
    RawServer silent;
    HttpLimits limits;
    // Well below the total limit of 5 seconds, so the watch for slow transfers is the first that
    // can end this one.
    limits.lowSpeedSeconds = 1;
    limits.totalTimeoutSeconds = 5;
    HttpClient::shared().setLimits(limits);
    const Outcome outcome = perform(silent.url());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.status, 0);
    const auto done = events("http_done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["status"].GetInt(), 0);
}

TEST_F(HttpClientTest, RequestsWithoutHandlerAreTracedAndReleasedOverAtMostTheHostLimitOfConnections) {
    // Three times the limit, so that requests must queue and connections must be used again.
    const int burst = 3 * HttpClient::kConnectionsPerHost;
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < burst; ++i) {
        auto* request = new HttpRequest();
        request->setUrl(server_->url("/hello"));
        HttpClient::shared().send(request);
        requests.push_back(request);
    }
    // Without handlers the `http_done` events are the only sign that a request is over, so the
    // loop counts those.
    while (events("http_done").size() < requests.size())
        HttpClient::shared().waitAndDispatch();
    EXPECT_EQ(HttpClient::shared().inFlight(), 0u);
    for (auto* request : requests) {
        EXPECT_EQ(request->getReferenceCount(), 1u);
        request->release();
    }
    const auto seen = server_->seen();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(burst));
    std::set<std::string> connections;
    // Each distinct source port is one connection. Fewer than the limit is fine, since a quick
    // answer can free a connection for the next request.
    for (const Seen& request : seen)
        connections.insert(request.remotePort);
    EXPECT_LE(connections.size(), static_cast<std::size_t>(HttpClient::kConnectionsPerHost));

    // Later requests, one after the other, go over a connection kept from the burst.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(perform(server_->url("/hello")).ok);
    const auto later = server_->seen();
    ASSERT_EQ(later.size(), seen.size() + 2);
    // The burst filled the indexes 0 to burst - 1, so these two entries are the later requests.
    // The first must use a port seen in the burst, and the second the same port again.
    EXPECT_TRUE(connections.count(later[burst].remotePort));
    EXPECT_EQ(later[burst].remotePort, later[burst + 1].remotePort);
}

TEST_F(HttpClientTest, HandlersRunInSendOrderWhateverOrderTransfersFinish) {
    // Both to one host: the quick one finishes first on a connection of its own.
    std::vector<std::string> order;
    for (const std::string& url : {server_->url("/slow"), server_->url("/hello")}) {
        // Unlike a request made with new, this one is left to the autorelease pool, so there is no
        // release() here; the drain at the end lets it go.
        auto* request = HttpRequest::create();
        request->setUrl(url);
        request->setResponseCallback([&order](HttpClient*, HttpResponse* response) {
            order.emplace_back(response->getResponseData().begin(), response->getResponseData().end());
        });
        HttpClient::shared().send(request);
    }
    HttpClient::shared().waitAndDispatch();
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "hello world"}));
    engine::AutoreleasePool::shared().drain();
}

// A report the service holds (no answer, or one that trickles in) while the start-up request follows it to
// the same host: the start-up answer arrives and succeeds while the report is still pending.
TEST_F(HttpClientTest, AReportTheServiceHoldsDelaysNoOtherRequest) {
    for (const char* held : {"/held", "/trickle"}) {
        SCOPED_TRACE(held);
        // The round before ended with a release, so the hold has to be raised again.
        server_->hold();
        Outcome report, startup;
        HttpRequest* reportRequest =
            start(server_->url(held), report, HttpRequest::Type::POST, "action=show");
        HttpRequest* startupRequest =
            start(server_->url("/echo"), startup, HttpRequest::Type::POST, "os=android");
        // Also stops when the report ends first, so that such a failure shows at once and not
        // after the full bound.
        EXPECT_TRUE(dispatchUntil([&] { return startup.called || report.called; }));
        EXPECT_TRUE(startup.called);
        EXPECT_TRUE(startup.ok);
        EXPECT_EQ(startup.body, "os=android");
        EXPECT_FALSE(report.called) << "the report is still held";
        // The one request left is the report; the start-up request is no longer counted once its
        // handler has run.
        EXPECT_EQ(HttpClient::shared().inFlight(), 1u);

        server_->release();
        HttpClient::shared().waitAndDispatch();
        EXPECT_TRUE(report.called);
        EXPECT_TRUE(report.ok);
        reportRequest->release();
        startupRequest->release();
    }
}

// Reports that trickle in on every transfer their lane has, and more waiting behind them: a request of the
// main lane to the same host still starts at once and is answered while all of them are pending.
TEST_F(HttpClientTest, BackgroundRequestsNeverHoldARequestOfTheMainLane) {
    server_->hold();
    // One more than the connections a host may have, so the reports alone could fill them all if
    // their lane had no smaller share.
    const int reports = HttpClient::kConnectionsPerHost + 1;
    std::vector<Outcome> trickled(reports);
    std::vector<HttpRequest*> requests;
    for (Outcome& outcome : trickled)
        requests.push_back(start(server_->url("/trickle"), outcome, HttpRequest::Type::POST, "report",
                                 HttpRequest::Lane::Background));
    Outcome startup;
    // Sent last and in the default main lane, after every report has been queued.
    requests.push_back(start(server_->url("/echo"), startup, HttpRequest::Type::POST, "os=android"));
    EXPECT_TRUE(dispatchUntil([&] { return startup.called; }));
    EXPECT_TRUE(startup.ok);
    for (const Outcome& outcome : trickled)
        EXPECT_FALSE(outcome.called) << "a report was still trickling";
    // The background lane takes its whole share, and no more: the reports' transfers start on their own
    // schedule, so wait for them to reach the server before counting.
    auto startedReports = [&] {
        // Each comparison adds 0 or 1, so the sum is the number of reports that have reached the
        // server.
        std::size_t started = 0;
        for (const Seen& request : server_->seen())
            started += request.path == "/trickle";
        return started;
    };
    const auto share = static_cast<std::size_t>(HttpClient::kBackgroundConnectionsPerHost);
    EXPECT_TRUE(dispatchUntil([&] { return startedReports() >= share; }));
    // The wait above also ends with more than the share, so this equality is what catches a
    // transfer too many.
    EXPECT_EQ(startedReports(), share);

    server_->release();
    HttpClient::shared().waitAndDispatch();
    for (const Outcome& outcome : trickled)
        EXPECT_TRUE(outcome.ok);
    for (HttpRequest* request : requests)
        request->release();
}

// The host's every connection is taken by reports that trickle until the total limit ends them; the requests
// queued behind them get their own full limits once they start, so every one is sent and succeeds.
TEST_F(HttpClientTest, RequestsQueuedBeyondTheHostLimitAreAllSentWithTheirOwnLimits) {
    HttpLimits limits;
    // A trickling answer brings about 5 bytes a second and so passes the watch for stalled
    // transfers; the total limit of 2 seconds is what ends it, long before its 1000 bytes are
    // through.
    limits.lowSpeedSeconds = 1;
    limits.totalTimeoutSeconds = 2;
    HttpClient::shared().setLimits(limits);
    const int limit = HttpClient::kConnectionsPerHost;
    // Twice as many requests wait as there are connections. If their time in the queue counted,
    // the 2 seconds would be used up before they could start.
    std::vector<Outcome> trickled(limit), queued(2 * limit);
    std::vector<HttpRequest*> requests;
    for (Outcome& outcome : trickled)
        requests.push_back(start(server_->url("/trickle"), outcome, HttpRequest::Type::POST, "slow"));
    for (std::size_t i = 0; i < queued.size(); ++i)
        requests.push_back(
            start(server_->url("/echo"), queued[i], HttpRequest::Type::POST, "report=" + std::to_string(i)));
    HttpClient::shared().waitAndDispatch(); // as a headless frame does

    for (const Outcome& outcome : trickled) {
        EXPECT_TRUE(outcome.called);
        EXPECT_FALSE(outcome.ok) << "ended by its own total limit";
    }
    // A multiset, so a report that was sent twice shows up as a count of 2 and does not pass for
    // one.
    std::multiset<std::string> received;
    for (const Seen& request : server_->seen())
        if (request.path == "/echo")
            received.insert(request.body);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(queued[i].ok);
        EXPECT_EQ(queued[i].body, "report=" + std::to_string(i));
        EXPECT_EQ(received.count("report=" + std::to_string(i)), 1u);
    }
    for (HttpRequest* request : requests)
        request->release();
}

// Every way a request fails says why in a few words: to its handler, in `http_done.error`, and in one log
// line that names the URL. A success has no `error` key, so its trace line is what it always was.
TEST_F(HttpClientTest, AFailureSaysWhyInTheTraceAndInOneLogLine) {
    server_->release();
    RawServer silent;
    RawServer cut("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10\r\n\r\nhello");
    RawServer badLength("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: five\r\n\r\nhello");
    // A greeting of another protocol, so the answer has no HTTP status line at all.
    RawServer notHttp("SSH-2.0-OpenSSH_9.2\r\n");
    struct Case {
        std::string url;
        std::string reason; // "" for a success
        HttpLimits limits;
    };
    HttpLimits stall, total, cap;
    // Three separate sets, so that one limit at a time is the cause. For `total` the stall watch
    // is set to 0, as the silent server would otherwise trip both limits at about the same moment.
    stall.lowSpeedSeconds = 1;
    total.totalTimeoutSeconds = 1;
    total.lowSpeedSeconds = 0;
    cap.maxBodyBytes = 1000;
    const Case cases[] = {
        {server_->url("/hello"), "", {}},
        {"http://127.0.0.1:1/refused", "connect refused", {}},
        {server_->url("/status/404"), "status 404", {}},
        {server_->url("/status/503"), "status 503", {}},
        {server_->url("/loop"), "more than 5 redirects", {}},
        {server_->url("/to-file"), "not an http or https address", {}},
        {"file:///etc/passwd", "not an http or https address", {}},
        {cut.url(), "body cut short", {}},
        {badLength.url(), "malformed HTTP answer", {}},
        {notHttp.url(), "not an HTTP answer", {}},
        {server_->url("/big/200000"), "body over 1000 bytes", cap},
        {silent.url(), "stalled: under 1 byte/s for 1 s", stall},
        {silent.url(), "timed out after 1 s", total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.reason);
        // Set for every row, so a row with default limits does not inherit the small cap or the
        // short time of an earlier one.
        HttpClient::shared().setLimits(c.limits);
        lines_.clear();
        const Outcome outcome = perform(c.url);
        EXPECT_EQ(outcome.ok, c.reason.empty());
        EXPECT_EQ(outcome.error, c.reason);
        const auto done = events("http_done");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].HasMember("error"), !c.reason.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(done[0]["error"].GetString(), c.reason);
        }
        // Gathers every log line of the round, so a second line about the same failure would break
        // the comparison as well.
        std::vector<std::string> logged;
        for (const auto& line : events("log"))
            logged.push_back(line["text"].GetString());
        if (c.reason.empty())
            EXPECT_TRUE(logged.empty());
        else
            EXPECT_EQ(logged,
                      std::vector<std::string>{"HttpClient: GET failed (" + c.reason + "): " + c.url});
    }
}

// The log line of a failure is bounded however long its URL: the reason comes first and always stays.
TEST_F(HttpClientTest, TheLogLineOfAFailureWithALongUrlKeepsItsReason) {
    // A path of 1 MiB, far beyond what a log line may keep.
    const std::string url = "http://127.0.0.1:1/" + std::string(1 << 20, 'p');
    perform(url);
    const auto logged = events("log");
    ASSERT_EQ(logged.size(), 1u);
    const std::string text = logged[0]["text"].GetString();
    // rfind with position 0 finds a match only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(text.rfind("HttpClient: GET failed (connect refused): http://127.0.0.1:1/ppp", 0), 0u);
    // The room beyond the bound is for the note on the cut: an ellipsis of three bytes and the
    // original length, here seven digits, come to 19 bytes and fit in the 32.
    EXPECT_LE(text.size(), engine::kMaxLogTextBytes + 32);
}

// Extra headers go out as given, one line each; one that would add a line is never sent.
TEST_F(HttpClientTest, HeadersAreSentOneLineEach) {
    auto* request = new HttpRequest();
    request->setUrl(server_->url("/hello"));
    // The second value contains a line break that would start a header of its own. The request
    // still goes out, but without that entry.
    request->setHeaders({"User-Agent: habitgame/1.2.3 (Linux)", "X-Split: a\r\nX-Injected: b"});
    HttpClient::shared().send(request);
    HttpClient::shared().waitAndDispatch();
    request->release();
    const auto seen = server_->seen();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].headers.count("User-Agent"), 1u);
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "habitgame/1.2.3 (Linux)");
    // Neither half may arrive: the whole header is left out, not just cut at the line break.
    EXPECT_EQ(seen[0].headers.count("X-Split"), 0u);
    EXPECT_EQ(seen[0].headers.count("X-Injected"), 0u);
}

TEST_F(HttpClientTest, ShutdownDropsUnfinishedRequestsAndTheClientStillWorksAfterwards) {
    // Accepts and stays silent, so the request is sure to be unfinished when shutdown() comes.
    RawServer silent;
    bool called = false;
    auto* request = new HttpRequest();
    request->setUrl(silent.url());
    request->setResponseCallback([&called](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::shared().send(request);
    EXPECT_EQ(HttpClient::shared().inFlight(), 1u);
    HttpClient::shared().shutdown();
    // Gives a response that was wrongly kept the chance to be delivered, so the check that follows
    // means something.
    HttpClient::shared().dispatchResponses();
    EXPECT_FALSE(called);
    EXPECT_EQ(HttpClient::shared().inFlight(), 0u);
    // Only the test's own reference is left, so a dropped request is let go just like a finished
    // one.
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();

    // The client is shared by the whole process, so the tests after this one depend on it starting
    // again.
    EXPECT_TRUE(perform(server_->url("/hello")).ok);
}

} // namespace
