#include "engine/http/CurlLibrary.hpp"

#include "engine/http/CurlTransport.hpp"
#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace {

// The table holds the functions of the libcurl the loader gives every other user of it in the process.
TEST(CurlLibrary, FillsEveryEntryFromTheSharedLibrary) {
    const CurlLibrary& curl = curlLibrary();
    ASSERT_TRUE(curl.loaded()) << curl.problem;
    void* handle = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
#define HABIT_EXPECT_FOUND(name)                                                                             \
    EXPECT_EQ(reinterpret_cast<void*>(curl.name), ::dlsym(handle, #name)) << #name;
    HABIT_CURL_FUNCTIONS(HABIT_EXPECT_FOUND)
#undef HABIT_EXPECT_FOUND
    ::dlclose(handle); // only the reference RTLD_NOLOAD took
    EXPECT_EQ(&curlLibrary(), &curl) << "loaded once";
}

const CurlLibrary* g_unusable = nullptr;
const CurlLibrary& unusableCurl() {
    return *g_unusable;
}

// A library that is missing, or one without curl's functions: an empty table naming what is missing, and
// a transport that hands every request back failed with that reason, with one log line from the main
// thread's watch, instead of a crash.
TEST(CurlLibrary, WithoutLibcurlEveryRequestFailsWithTheReason) {
    struct Case {
        const char* soname;
        const char* problem;
    };
    const Case cases[] = {
        {"libhabit-no-such-curl.so.4", "libhabit-no-such-curl.so.4: cannot open"},
        {"libz.so.1", "libz.so.1 has no curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const CurlLibrary curl = loadCurlLibrary(c.soname);
        EXPECT_FALSE(curl.loaded());
        EXPECT_EQ(curl.problem.rfind(c.problem, 0), 0u) << curl.problem;
#define HABIT_EXPECT_EMPTY(name) EXPECT_EQ(curl.name, nullptr) << #name;
        HABIT_CURL_FUNCTIONS(HABIT_EXPECT_EMPTY)
#undef HABIT_EXPECT_EMPTY

        g_unusable = &curl;
        test::TraceRecorder trace;
        std::mutex mutex;
        std::condition_variable handedBack;
        std::vector<std::unique_ptr<HttpJob>> finished;
        auto transport = makeCurlTransport(
            [&](std::unique_ptr<HttpJob> job) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.push_back(std::move(job));
                handedBack.notify_all();
            },
            &unusableCurl);
        // The first is handed back by the worker that tried to open the library, the second at once.
        const char* urls[] = {"http://127.0.0.1:1/rpc", "http://127.0.0.1:1/pictures/a.png"};
        for (std::size_t i = 0; i < std::size(urls); ++i) {
            auto job = std::make_unique<HttpJob>();
            job->url = urls[i];
            transport->start(std::move(job));
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(handedBack.wait_for(lock, std::chrono::seconds(10),
                                            [&] { return finished.size() == i + 1; }));
        }
        for (const auto& job : finished) {
            EXPECT_EQ(job->status, 0);
            EXPECT_EQ(job->error, "no HTTP library (" + curl.problem + ")");
        }
        EXPECT_TRUE(trace.lines.empty()) << "the worker logs nothing";
        transport->watch();
        transport->watch();
        EXPECT_TRUE(transport->stop().empty());
        const auto logs = test::parsedEvents(trace.lines, "log");
        ASSERT_EQ(logs.size(), 1u) << "one line, not one a request";
        const std::string text = logs[0]["text"].GetString();
        EXPECT_NE(text.find("cannot open the HTTP library"), std::string::npos) << text;
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    }
}

} // namespace
} // namespace engine
