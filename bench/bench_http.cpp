// 200 show reports through the service client and the engine's HTTP client to the sample service on
// loopback, against bare libcurl loops sending the same requests to the same server: one with as many
// transfers at once per host as the client allows (a multi handle), the baseline of the goal, and one that
// reuses a single easy handle; the number of TCP connections each opened, and the client's per-host limit.
#include "support/BenchProgram.hpp"
#include "support/Results.hpp"

#include "app/AppConfig.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Trace.hpp"
#include "engine/http/HttpClient.hpp"
#include "net/CommonRPC.hpp"
#include "sample-service/SampleService.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kReports = 200;

void sendReports() {
    CommonRPC* rpc = CommonRPC::getInstance();
    for (int i = 0; i < kReports; ++i)
        rpc->setUserAction("show", "com.habitgame.brushteeth", "android", "english", 1, 0, 0, 0,
                           "com.example.app" + std::to_string(i));
    engine::HttpClient::shared().waitAndDispatch();
}

std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The body the service client sends for report `i`.
std::string reportBody(int i) {
    return "banner=0&country=english&home=1&list=0&os=android&package=com.habitgame.brushteeth"
           "&popup=0&popup_package=com.example.app" +
           std::to_string(i) + "&language=english";
}

CURL* makeEasy() {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ignoreBody);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    return easy;
}

// The same requests on one reused easy handle; returns the connections libcurl opened.
long bareCurl(CURL* easy, const std::string& url) {
    long opened = 0;
    for (int i = 0; i < kReports; ++i) {
        const std::string body = reportBody(i);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        curl_easy_perform(easy);
        long connects = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
        opened += connects;
    }
    return opened;
}

// The same requests all handed at once to a multi handle that runs at most the client's per-host limit of
// transfers (and so connections) per host and keeps its connections between calls, as the engine's client
// does; returns the connections libcurl opened.
long bareCurlMulti(CURLM* multi, const std::string& url) {
    std::vector<CURL*> easies;
    std::vector<std::string> bodies(kReports);
    for (int i = 0; i < kReports; ++i) {
        bodies[i] = reportBody(i);
        CURL* easy = makeEasy();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodies[i].size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodies[i].c_str());
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    int running = 1;
    while (running > 0) {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    long opened = 0;
    for (CURL* easy : easies) {
        long connects = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
        opened += connects;
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    return opened;
}

CURLM* makeMulti() {
    CURLM* multi = curl_multi_init();
    // Reports run in the client's background lane: the bare loop gets the same number of transfers.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(engine::HttpClient::kBackgroundConnectionsPerHost));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(4 * engine::HttpClient::kBackgroundConnectionsPerHost));
    return multi;
}

// Client sockets to `port` (open or in TIME_WAIT) as the kernel lists them: one per connection made.
int connectionsTo(int port) {
    std::set<std::string> clientPorts;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote;
            fields >> slot >> local >> remote;
            auto portOf = [](const std::string& address) {
                std::size_t colon = address.rfind(':');
                return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
            };
            // Either side may be listed (the server's side stays in TIME_WAIT when it closes first).
            if (portOf(remote) == port)
                clientPorts.insert(local);
            else if (portOf(local) == port && portOf(remote) != 0)
                clientPorts.insert(remote);
        }
    }
    return static_cast<int>(clientPorts.size());
}

std::string g_baseUrl;

void BM_EngineReports(benchmark::State& state) {
    for (auto _ : state)
        sendReports();
    state.SetItemsProcessed(state.iterations() * kReports);
}

void BM_BareCurl(benchmark::State& state) {
    CURL* easy = makeEasy();
    std::string url = g_baseUrl + "/rpc/mobile/advertise/show";
    for (auto _ : state)
        bareCurl(easy, url);
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kReports);
}

void BM_BareCurlMulti(benchmark::State& state) {
    CURLM* multi = makeMulti();
    std::string url = g_baseUrl + "/rpc/mobile/advertise/show";
    for (auto _ : state)
        bareCurlMulti(multi, url);
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kReports);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string dataDir = bench::setUpEngineFiles();
    AppConfig::shared().load();

    // Connections first, each client on a fresh server so the kernel's list shows only its own.
    int engineConnections = 0;
    long bareConnections = 0, bareMultiConnections = 0;
    {
        SampleService service;
        service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
        service.start(0);
        AppConfig::shared().serviceBaseUrl = service.baseUrl();
        AppConfig::shared().reportBaseUrl.clear();
        sendReports();
        engineConnections = connectionsTo(service.port());
        engine::HttpClient::shared().shutdown();
        service.stop();
    }
    SampleService service;
    service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
    if (!service.start(0))
        return 1;
    g_baseUrl = service.baseUrl();
    AppConfig::shared().serviceBaseUrl = g_baseUrl;
    {
        CURL* easy = makeEasy();
        bareConnections = bareCurl(easy, g_baseUrl + "/rpc/mobile/advertise/show");
        curl_easy_cleanup(easy);
        CURLM* multi = makeMulti();
        bareMultiConnections = bareCurlMulti(multi, g_baseUrl + "/rpc/mobile/advertise/show");
        curl_multi_cleanup(multi);
    }

    benchmark::RegisterBenchmark("engine/200_reports", BM_EngineReports)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bare_curl_multi/200_reports", BM_BareCurlMulti)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("bare_curl/200_reports", BM_BareCurl)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double engineMs = reporter.realMicros("engine/200_reports/real_time") / 1000;
    double bareMultiMs = reporter.realMicros("bare_curl_multi/200_reports/real_time") / 1000;
    double bareMs = reporter.realMicros("bare_curl/200_reports/real_time") / 1000;
    bench::printResult("report_engine_ms", engineMs);
    bench::printResult("report_bare_multi_ms", bareMultiMs);
    bench::printResult("report_bare_ms", bareMs);
    bench::printResult("report_ratio", bareMultiMs > 0 ? engineMs / bareMultiMs : 0);
    bench::printResult("report_ratio_one_handle", bareMs > 0 ? engineMs / bareMs : 0);
    bench::printResult("report_connections", engineConnections);
    bench::printResult("report_connection_limit", engine::HttpClient::kBackgroundConnectionsPerHost);
    bench::printResult("report_bare_multi_connections", static_cast<double>(bareMultiConnections));
    bench::printResult("report_bare_connections", static_cast<double>(bareConnections));
    engine::HttpClient::shared().shutdown();
    service.stop();
    bench::removeDirectory(dataDir);
    return 0;
}
