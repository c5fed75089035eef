// Addresses that leave the game for the user's browser: through every host entry point, a hostile address is
// refused before the launcher, and the launcher hands the address to xdg-open as one argument, never to a
// shell.

#include "host/DesktopHost.hpp"
#include "host/ExternalUrl.hpp"
#include "host/XdgOpen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

namespace reliability {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& hostileAddresses() {
    static const std::vector<std::string> all = {
        "javascript:alert(1)",
        "JAVASCRIPT:alert(1)",
        "file:///etc/passwd",
        "FiLe:///etc/passwd",
        "intent://scan/#Intent;scheme=zxing;end",
        "Intent://x#Intent;end",
        " https://example.com",
        "\thttps://example.com",
        "-https://example.com",
        "--new-window",
        "https://example.com/\n--new-window",
        std::string("https://example.com/\0.sh", 24),
        "https://example.com/`touch pwned`",
        "https://example.com/$(touch pwned)",
        "https://example.com/|sh",
        "https://example.com/ ; rm -rf x",
        "https://example.com/>x",
        "data:text/html,<script>alert(1)</script>",
        "about:blank",
    };
    return all;
}

TEST(OutsideLinkTest, EveryHostEntryRefusesHostileAddressesBeforeTheLauncher) {
    DesktopHost::Options options;
    options.openBrowser = true;
    const std::vector<std::pair<const char*, std::function<void(DesktopHost&, const std::string&)>>> entries =
        {
            {"showWebView", [](DesktopHost& h, const std::string& a) { h.showWebView(a); }},
            {"moveWebView", [](DesktopHost& h, const std::string& a) { h.moveWebView(a); }},
            {"moveYoutube", [](DesktopHost& h, const std::string& a) { h.moveYoutube(a); }},
        };
    for (const auto& [name, call] : entries) {
        for (const std::string& address : hostileAddresses()) {
            std::vector<std::string> opened;
            DesktopHost host(options);
            host.setBrowserLauncher([&](const std::string& url) { opened.push_back(url); });
            call(host, address);
            EXPECT_TRUE(opened.empty()) << name << " let through " << address;
        }
    }
    // Store ids (from the service or the package id) become part of a store page; whatever they hold, the
    // page that is opened is a plain web address under the store with the id percent-encoded.
    for (const std::string& id : hostileAddresses()) {
        for (bool ownPackage : {false, true}) {
            DesktopHost::Options withId = options;
            if (ownPackage)
                withId.packageId = id;
            std::vector<std::string> opened;
            DesktopHost host(withId);
            host.setBrowserLauncher([&](const std::string& url) { opened.push_back(url); });
            if (ownPackage)
                host.forceUpdateApp();
            else
                host.moveAppStore(id);
            ASSERT_EQ(opened.size(), 1u) << id;
            EXPECT_EQ(opened[0].rfind(options.storeAddress, 0), 0u) << opened[0];
            EXPECT_TRUE(isAllowedExternalUrl(opened[0])) << opened[0];
            EXPECT_EQ(opened[0].find_first_of(" \t\n\r`$|;<>()'\""), std::string::npos) << opened[0];
        }
    }
}

// Replaces xdg-open on PATH by a recorder; the address holds characters a shell would act on.
TEST(OutsideLinkTest, LauncherPassesTheAddressAsOneArgumentWithoutAShell) {
    char pattern[] = "/tmp/habit-links-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path record = dir / "argv.txt";
    {
        std::ofstream fake(dir / "xdg-open");
        fake << "#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > '" << record.string()
             << ".tmp'\n"
             << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    const fs::path oldDir = fs::current_path();
    fs::current_path(dir);

    // Allowed (none of these characters is special to a URL), yet each would run a command in a shell.
    const std::string address = "https://example.com/a;touch$IFS$9pwned&b=$(touch$IFS$9pwned2)#x'y";
    ASSERT_TRUE(isAllowedExternalUrl(address));
    XdgOpen opener;
    EXPECT_TRUE(opener.start(address, "test"));
    // The opener is not waited for: wait here (bounded) for the recorder to finish.
    int failed = 0;
    for (int i = 0; i < 1000 && opener.running() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        failed += opener.poll();
    }
    EXPECT_EQ(failed, 0);
    fs::current_path(oldDir);
    ::setenv("PATH", oldPath.c_str(), 1);

    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument, '\0');
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, address);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    fs::remove_all(dir);
}

} // namespace
} // namespace reliability
