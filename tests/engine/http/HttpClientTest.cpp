#include "engine/http/HttpClient.hpp"
#include "engine/base/Ref.hpp"
#include "engine/base/Trace.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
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
    std::multimap<std::string, std::string> headers;
    std::string remotePort;
};

class TestServer {
public:
    TestServer() {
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
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("slow", "text/plain");
        });
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.body, "application/octet-stream");
        });
        server_.Get("/loop", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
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
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }

private:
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
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A port that accepts connections (the kernel does) but never reads or answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/never"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Outcome {
    bool called = false;
    bool ok = false;
    long status = -1;
    std::string body;
    std::thread::id thread;
};

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() {
        HttpClient::shared().shutdown();
        delete server_;
    }
    void SetUp() override {
        HttpClient::shared().setLimits(HttpLimits{});
        server_->forget();
        listener_ =
            engine::Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        engine::Trace::shared().removeListener(listener_);
        HttpClient::shared().setLimits(HttpLimits{});
    }

    // Sends one request, waits for it and returns what its handler saw.
    Outcome perform(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET,
                    const std::string& body = "") {
        Outcome outcome;
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setRequestType(type);
        request->setRequestData(body.data(), body.size());
        request->setResponseCallback([&outcome](HttpClient*, HttpResponse* response) {
            outcome.called = true;
            outcome.ok = response->isSucceed();
            outcome.status = response->getResponseCode();
            outcome.body.assign(response->getResponseData().begin(), response->getResponseData().end());
            outcome.thread = std::this_thread::get_id();
        });
        HttpClient::shared().send(request);
        HttpClient::shared().waitAndDispatch();
        // The client let go of its reference once the handler ran.
        EXPECT_EQ(request->getReferenceCount(), 1u);
        request->release();
        EXPECT_TRUE(outcome.called) << url;
        return outcome;
    }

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
    EXPECT_EQ(done[0]["bytes"].GetInt(), 11);
    EXPECT_TRUE(done[0]["ms"].IsInt64());
}

TEST_F(HttpClientTest, NonSuccessStatusesFailButKeepStatusAndBody) {
    for (int status : {201, 204, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const Outcome outcome = perform(server_->url("/status/" + std::to_string(status)));
        EXPECT_EQ(outcome.ok, status < 300);
        EXPECT_EQ(outcome.status, status);
        if (status != 204) {
            EXPECT_EQ(outcome.body, "status body");
        }
    }
}

TEST_F(HttpClientTest, PostSendsExactlyTheBodyBytesWithoutExtraHeaders) {
    const std::string bodies[] = {"os=android&package_name=com.example&language=korean",
                                  std::string("a=&=b&\0\xff\x01 space", 15), ""};
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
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
    EXPECT_EQ(redirected.body.find("root:"), std::string::npos);
    const Outcome direct = perform("file:///etc/passwd");
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.status, 0);
    EXPECT_TRUE(direct.body.empty());
}

TEST_F(HttpClientTest, BodyBeyondTheCapIsCutAndFails) {
    HttpLimits limits;
    limits.maxBodyBytes = 1000;
    HttpClient::shared().setLimits(limits);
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
    EXPECT_EQ(done[0]["bytes"].GetInt(), 1000);
}

TEST_F(HttpClientTest, ServerThatNeverAnswersFailsAfterTheLowSpeedLimit) {
    SilentServer silent;
    HttpLimits limits;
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

TEST_F(HttpClientTest, RequestsWithoutHandlerAreTracedAndReleasedAndShareOneConnection) {
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < 3; ++i) {
        auto* request = new HttpRequest();
        request->setUrl(server_->url("/hello"));
        HttpClient::shared().send(request);
        requests.push_back(request);
    }
    while (events("http_done").size() < 3)
        HttpClient::shared().waitAndDispatch();
    EXPECT_EQ(HttpClient::shared().inFlight(), 0u);
    for (auto* request : requests) {
        EXPECT_EQ(request->getReferenceCount(), 1u);
        request->release();
    }
    const auto seen = server_->seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
    EXPECT_EQ(seen[1].remotePort, seen[2].remotePort);
}

TEST_F(HttpClientTest, HandlersRunInSendOrderWhateverOrderTransfersFinish) {
    TestServer other; // another port, so the fast request does not queue behind the slow one
    std::vector<std::string> order;
    for (const std::string& url : {server_->url("/slow"), other.url("/hello")}) {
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

TEST_F(HttpClientTest, ShutdownDropsUnfinishedRequestsAndTheClientStillWorksAfterwards) {
    SilentServer silent;
    bool called = false;
    auto* request = new HttpRequest();
    request->setUrl(silent.url());
    request->setResponseCallback([&called](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::shared().send(request);
    EXPECT_EQ(HttpClient::shared().inFlight(), 1u);
    HttpClient::shared().shutdown();
    HttpClient::shared().dispatchResponses();
    EXPECT_FALSE(called);
    EXPECT_EQ(HttpClient::shared().inFlight(), 0u);
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();

    EXPECT_TRUE(perform(server_->url("/hello")).ok);
}

} // namespace
