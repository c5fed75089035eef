#include "main/CommandLine.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// More would only wait for each other: a scene has a handful of pictures.
constexpr int kMaxDecodeWorkers = 16;

bool parseInt(const std::string& text, int& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool isHttpUrl(const std::string& url) {
    auto startsWith = [&url](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    std::size_t schemeEnd = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
    return schemeEnd != 0 && url.size() > schemeEnd;
}

bool isLanguageCode(const std::string& code) {
    if (code.size() < 2 || code.size() > 3)
        return false;
    for (char c : code)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// KEY=TYPE:VALUE with TYPE bool (true/false), int, float or string.
bool parseSetting(const std::string& text, SettingAssignment& out, std::string& why) {
    std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        why = "expected KEY=TYPE:VALUE";
        return false;
    }
    std::size_t colon = text.find(':', equals + 1);
    if (colon == std::string::npos) {
        why = "expected KEY=TYPE:VALUE";
        return false;
    }
    out.key = text.substr(0, equals);
    std::string type = text.substr(equals + 1, colon - equals - 1);
    std::string value = text.substr(colon + 1);
    if (type == "bool") {
        if (value != "true" && value != "false") {
            why = "a bool is true or false";
            return false;
        }
        out.value = value == "true";
    } else if (type == "int") {
        int number = 0;
        if (!parseInt(value, number)) {
            why = "not an integer: " + value;
            return false;
        }
        out.value = number;
    } else if (type == "float") {
        double number = 0;
        if (!parseDouble(value, number)) {
            why = "not a number: " + value;
            return false;
        }
        out.value = static_cast<float>(number);
    } else if (type == "string") {
        out.value = value;
    } else {
        why = "unknown type '" + type + "' (bool, int, float or string)";
        return false;
    }
    return true;
}

bool parseWindow(const std::string& text, int& width, int& height) {
    std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    return parseInt(text.substr(0, x), width) && parseInt(text.substr(x + 1), height) && width > 0 &&
           height > 0 && width <= 16384 && height <= 16384;
}

} // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLineResult result;
    CommandLine& options = result.options;
    auto fail = [&result](const std::string& flag, const std::string& why) {
        result.error = flag + ": " + why;
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // The value of a flag that needs one; false when it is missing.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;

        if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--autoplay") {
            options.autoplay = true;
            // The round count is optional: taken only when the next word is a number.
            int rounds = 0;
            if (i + 1 < args.size() && parseInt(args[i + 1], rounds)) {
                ++i;
                if (rounds < 1)
                    return fail(flag, "the number of rounds must be at least 1");
                options.autoplayRounds = rounds;
            }
        } else if (flag == "--assets" || flag == "--data-dir" || flag == "--script" || flag == "--trace" ||
                   flag == "--screenshots" || flag == "--frame-stats") {
            if (!value(text) || text.empty())
                return fail(flag, "needs a path");
            if (flag == "--assets")
                options.assetsDir = text;
            if (flag == "--data-dir")
                options.dataDir = text;
            if (flag == "--script")
                options.scriptFile = text;
            if (flag == "--trace")
                options.traceFile = text;
            if (flag == "--screenshots")
                options.screenshotDir = text;
            if (flag == "--frame-stats")
                options.frameStatsFile = text;
        } else if (flag == "--set") {
            if (!value(text))
                return fail(flag, "needs KEY=TYPE:VALUE");
            SettingAssignment assignment;
            std::string why;
            if (!parseSetting(text, assignment, why))
                return fail(flag, why + " in '" + text + "'");
            options.settings.push_back(std::move(assignment));
        } else if (flag == "--host") {
            if (!value(text))
                return fail(flag, "needs NAME=VALUE");
            std::size_t equals = text.find('=');
            if (equals == std::string::npos ||
                !DesktopHost::applyOption(options.host, text.substr(0, equals), text.substr(equals + 1)))
                return fail(flag, "expected wifi=0|1, network=0|1, versionCode=N or packageId=ID, got '" +
                                      text + "'");
        } else if (flag == "--device-language") {
            if (!value(text))
                return fail(flag, "needs a language code");
            for (char& c : text)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (!isLanguageCode(text))
                return fail(flag, "expected an ISO 639-1 code such as ko or en, got '" + text + "'");
            options.deviceLanguage = text;
        } else if (flag == "--service" || flag == "--policy-site") {
            if (!value(text))
                return fail(flag, "needs a URL");
            if (!isHttpUrl(text))
                return fail(flag, "expected an http:// or https:// address, got '" + text + "'");
            while (text.size() > 1 && text.back() == '/')
                text.pop_back();
            (flag == "--service" ? options.serviceUrl : options.policySiteUrl) = text;
        } else if (flag == "--until" || flag == "--epoch") {
            if (!value(text))
                return fail(flag, "needs a number of seconds");
            double seconds = 0;
            if (!parseDouble(text, seconds) || seconds < 0)
                return fail(flag, "expected a non-negative number of seconds, got '" + text + "'");
            (flag == "--until" ? options.untilSeconds : options.epochSeconds) = seconds;
        } else if (flag == "--decode-workers") {
            int workers = 0;
            if (!value(text) || !parseInt(text, workers) || workers < 0 || workers > kMaxDecodeWorkers)
                return fail(flag, "expected a number of threads from 0 to " +
                                      std::to_string(kMaxDecodeWorkers) + ", got '" + text + "'");
            options.decodeWorkers = workers;
        } else if (flag == "--window") {
            if (!value(text))
                return fail(flag, "needs WxH");
            if (!parseWindow(text, options.windowWidth, options.windowHeight))
                return fail(flag, "expected WxH such as 1024x614, got '" + text + "'");
        } else {
            return fail(flag, "unknown flag (see --help)");
        }
    }
    return result;
}

std::string commandLineUsage() {
    return "usage: habitgame [flags]\n"
           "  --headless                 no window, no sound, virtual clock (1/60 s a frame)\n"
           "  --assets DIR               asset root (default: assets beside the binary)\n"
           "  --data-dir DIR             writable directory (default: $XDG_DATA_HOME/habitgame/)\n"
           "  --set KEY=TYPE:VALUE       write a setting before launch (bool, int, float, string)\n"
           "  --device-language CODE     the device language (default: from LANG)\n"
           "  --host NAME=VALUE          wifi=0|1, network=0|1, versionCode=N, packageId=ID\n"
           "  --service URL              start-up and report service (default: embedded sample service)\n"
           "  --policy-site URL          base address of the policy pages\n"
           "  --script FILE              timed input\n"
           "  --autoplay [N]             play N rounds (default 1)\n"
           "  --trace FILE|-             event log as JSON lines\n"
           "  --screenshots DIR          where screenshots go\n"
           "  --until SECONDS            end with status 0 after this much time\n"
           "  --epoch SECONDS            headless: the wall-clock time at launch\n"
           "  --window WxH               frame size in pixels (default 1024x614)\n"
           "  --frame-stats FILE         benchmarks: per-frame CPU times (headless: every frame drawn)\n"
           "  --decode-workers N         threads decoding pictures ahead (0: on the main thread)\n";
}

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/habitgame/";
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : ".";
    return base + "/.local/share/habitgame/";
}

std::string defaultAssetsDir() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "assets";
    return (exe.parent_path() / "assets").string();
}
