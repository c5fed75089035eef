/*
 * Checks how the desktop host answers queries from its options, traces the actions asked of it
 * and, in browser mode, hands allowed addresses to a launcher. The tests that open pages put a
 * lambda in place of the launcher, so what would be opened can be collected or counted. A
 * TraceRecorder gathers the trace lines written while it is in scope. The installed host and the
 * resume callback are shared by the whole process, so the tests that change them put back a
 * default host or clear the callback before they end.
 */
#include "host/DesktopHost.hpp"

#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using test::TraceRecorder;

bool contains(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

// Opening a browser is off by default, so tests that expect the launcher to be called start from
// these options.
DesktopHost::Options browserOptions() {
    DesktopHost::Options options;
    options.openBrowser = true;
    return options;
}

TEST(DesktopHost, AnswersQueriesFromItsOptionsWithoutTracing) {
    DesktopHost::Options options;
    options.wifi = false;
    options.network = false;
    options.versionCode = 7;
    options.packageId = "org.example.game";
    DesktopHost host(options);
    // Recording starts after the host is built, so the empty trace below speaks for the four
    // queries alone.
    TraceRecorder trace;
    EXPECT_FALSE(host.isWifiConnected());
    EXPECT_FALSE(host.isNetWorkConnected());
    EXPECT_EQ(host.getVersionCode(), 7);
    EXPECT_EQ(host.getPackageID(), "org.example.game");
    EXPECT_TRUE(trace.lines.empty());

    DesktopHost defaults;
    EXPECT_TRUE(defaults.isWifiConnected());
    EXPECT_TRUE(defaults.isNetWorkConnected());
    EXPECT_EQ(defaults.getVersionCode(), 1);
    EXPECT_EQ(defaults.getPackageID(), "com.habitgame.brushteeth");
}

TEST(DesktopHost, TracesEveryActionWithItsHostMethodName) {
    DesktopHost host;
    TraceRecorder trace;
    host.moveAppStore("com.other.app");
    host.showWebView("https://policy.example.com/ko/privacy");
    host.moveWebView("https://event.example.com/1");
    host.moveYoutube("https://www.youtube.com/c/channel");
    host.forceUpdateApp();
    // The loop indexes the expected table by trace line, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(trace.lines.size(), 5u);
    // The traced names are not simply the C++ method names: four carry a suffix, in two spellings,
    // and moveWebView has none. An action without an argument is traced with a JSON null, not an
    // empty string.
    const char* expected[][2] = {
        {"\"call\":\"moveAppStoreJNI\"", "\"arg\":\"com.other.app\""},
        {"\"call\":\"showWebViewJNI\"", "\"arg\":\"https://policy.example.com/ko/privacy\""},
        {"\"call\":\"moveWebView\"", "\"arg\":\"https://event.example.com/1\""},
        {"\"call\":\"moveYoutubeJni\"", "\"arg\":\"https://www.youtube.com/c/channel\""},
        {"\"call\":\"forceUpdateAppJNI\"", "\"arg\":null"},
    };
    for (std::size_t i = 0; i < trace.lines.size(); ++i) {
        EXPECT_TRUE(contains(trace.lines[i], "\"ev\":\"host\"")) << trace.lines[i];
        EXPECT_TRUE(contains(trace.lines[i], expected[i][0])) << trace.lines[i];
        EXPECT_TRUE(contains(trace.lines[i], expected[i][1])) << trace.lines[i];
    }
}

TEST(DesktopHost, OpensOnlyAllowedAddressesAndOnlyInBrowserMode) {
    std::vector<std::string> opened;
    DesktopHost host(browserOptions());
    host.setBrowserLauncher([&](const std::string& url) { opened.push_back(url); });
    host.showWebView("https://policy.example.com/en");
    host.moveWebView("javascript:alert(1)");
    host.moveYoutube("file:///etc/passwd");
    // The address must begin with its scheme: a leading dash is refused even though https follows
    // it.
    host.showWebView("-https://example.com");
    // This takes a package id, not an address. The host builds the store address and
    // percent-encodes the id, so "&x=1" becomes "%26x%3D1" and stays part of the id instead of
    // adding a parameter.
    host.moveAppStore("com.other.app&x=1");
    host.forceUpdateApp();
    // Comparing the whole list shows that the three refused addresses left nothing behind and that
    // the rest came in call order. The last entry uses the host's own package id.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://policy.example.com/en",
                          "https://play.google.com/store/apps/details?id=com.other.app%26x%3D1",
                          "https://play.google.com/store/apps/details?id=com.habitgame.brushteeth",
                      }));

    std::vector<std::string> headlessOpened;
    DesktopHost headless;
    headless.setBrowserLauncher([&](const std::string& url) { headlessOpened.push_back(url); });
    headless.showWebView("https://policy.example.com/en");
    headless.forceUpdateApp();
    EXPECT_TRUE(headlessOpened.empty());
}

TEST(DesktopHost, RefusedAddressesAreStillTracedAndLogged) {
    DesktopHost host(browserOptions());
    // FAIL only leaves the lambda, but it still marks the test as failed.
    host.setBrowserLauncher([](const std::string&) { FAIL() << "a refused address reached the launcher"; });
    TraceRecorder trace;
    host.moveWebView("intent://x#Intent;end");
    // The action is traced first, as if it were allowed, and the refusal follows as a log line.
    ASSERT_EQ(trace.lines.size(), 2u);
    EXPECT_TRUE(contains(trace.lines[0], "\"call\":\"moveWebView\""));
    EXPECT_TRUE(contains(trace.lines[1], "\"ev\":\"log\""));
}

TEST(DesktopHost, ApplyOptionParsesCommandLineValues) {
    DesktopHost::Options options;
    EXPECT_TRUE(DesktopHost::applyOption(options, "wifi", "0"));
    EXPECT_TRUE(DesktopHost::applyOption(options, "network", "0"));
    EXPECT_TRUE(DesktopHost::applyOption(options, "versionCode", "42"));
    EXPECT_TRUE(DesktopHost::applyOption(options, "packageId", "org.example"));
    EXPECT_FALSE(options.wifi);
    EXPECT_FALSE(options.network);
    EXPECT_EQ(options.versionCode, 42);
    EXPECT_EQ(options.packageId, "org.example");

    // Flags take neither words nor an empty value, and a number must be digits to its end.
    // 99999999999 is beyond a 32-bit int, whose limit is 2147483647, and "color" is no known
    // option.
    const char* bad[][2] = {{"wifi", "yes"},
                            {"network", ""},
                            {"versionCode", "4x"},
                            {"versionCode", ""},
                            {"versionCode", "99999999999"},
                            {"color", "1"}};
    for (auto& [name, value] : bad)
        EXPECT_FALSE(DesktopHost::applyOption(options, name, value)) << name << "=" << value;
    // The refused version codes left the earlier value in place.
    EXPECT_EQ(options.versionCode, 42);
    EXPECT_TRUE(DesktopHost::applyOption(options, "wifi", "1"));
    EXPECT_TRUE(options.wifi);
}

TEST(Host, SharedIsADesktopHostUntilAnotherIsInstalled) {
    EXPECT_NE(dynamic_cast<DesktopHost*>(&Host::shared()), nullptr);
    DesktopHost::Options options;
    options.versionCode = 99;
    // Installing hands over ownership and replaces the host behind shared(); the version code, 99
    // against the default 1, tells which one answers.
    Host::install(std::make_unique<DesktopHost>(options));
    EXPECT_EQ(Host::shared().getVersionCode(), 99);
    Host::install(std::make_unique<DesktopHost>());
    EXPECT_EQ(Host::shared().getVersionCode(), 1);
}

// The resume callback after an event page, for a sequence of steps: 'o' opens the event page, 'l' and 'g'
// are the window losing and gaining the focus, 'p' is a frame's poll. With a launcher in place of xdg-open
// the opener has ended as soon as it returns.
TEST(DesktopHost, AnEventPageResumesTheGameOnceWhenTheWindowHasItsFocusBack) {
    // Rows that leave out window and link get a window and an allowed address. In "opolgp" the
    // first poll resumes at once because the focus never left; the second page loses and regains
    // it, and the last poll brings the count to 2.
    const struct {
        const char* steps;
        int resumes;
        bool window = true;
        const char* link = "https://event.example.com/1";
    } cases[] = {
        {"op", 1},     // the focus never left: at once
        {"opp", 1},    // once
        {"olp", 0},    // the child is on the page
        {"olpgp", 1},  // and back
        {"olgpp", 1},  // focus back before the frame's poll
        {"lgop", 1},   // focus changes before the page do not count
        {"oop", 1},    // two pages before the return: one resume
        {"opolgp", 2}, // each page its own
        {"p", 0},      // no page, no resume
        {"olgp", 0, false},
        {"op", 0, false},           // headless: nothing opens, the script resumes
        {"op", 1, true, "about:x"}, // refused: no page, the game goes on
    };
    for (const auto& c : cases) {
        DesktopHost::Options options = browserOptions();
        options.openBrowser = c.window;
        // A new host for each row starts with no page open and counts as focused, as "op" shows by
        // resuming without any 'g'.
        DesktopHost host(options);
        host.setBrowserLauncher([](const std::string&) {});
        int resumes = 0;
        Host::setResumeCallback([&] { ++resumes; });
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'o')
                host.moveWebView(c.link);
            else if (*step == 'l' || *step == 'g')
                host.windowFocusChanged(*step == 'g');
            else
                host.pollPages();
        }
        EXPECT_EQ(resumes, c.resumes) << c.steps << (c.window ? "" : " headless") << " " << c.link;
    }
    // The last callback refers to a counter that went out of scope with the loop, so it must not
    // stay installed.
    Host::setResumeCallback(nullptr);
}

// Replacing the stored callback must not destroy the one still running. The first delivery runs
// only the old callback, the second only its replacement.
TEST(Host, ResumeCallbackMayReplaceItselfWhileRunning) {
    int first = 0, second = 0;
    Host::setResumeCallback([&] {
        ++first;
        Host::setResumeCallback([&] { ++second; });
    });
    Host::deliverResumeCallback();
    Host::deliverResumeCallback();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    Host::setResumeCallback(nullptr);
    // With no callback set, a delivery does nothing and the count stays at 1.
    Host::deliverResumeCallback();
    EXPECT_EQ(second, 1);
}

} // namespace
