/*
 * Turns the program's arguments into checked options, and builds the help text and the default
 * file locations. One static table gives, per flag, its spelling, what follows it and a parse
 * function. parseCommandLine walks the words and hands each value to the entry it finds, and
 * commandLineUsage prints the same table. A parse function writes into the options and answers
 * with an empty string, or with a reason that stops the walk. The path functions at the end use
 * the environment or the running executable's link and do not depend on the options.
 */
#include "main/CommandLine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

// The installed assets and the embedded service's module seen from the installed binary's folder (the build
// sets them from its install folders).
#ifndef HABITGAME_INSTALLED_ASSETS
#define HABITGAME_INSTALLED_ASSETS "../share/habitgame"
#endif
#ifndef HABITGAME_INSTALLED_MODULES
// Joined to the program's folder with the path operator "/", so a relative value starts from that
// folder while an absolute one replaces it.
#define HABITGAME_INSTALLED_MODULES "../lib/habitgame"
#endif

namespace {

// More would only wait for each other: a scene has a handful of pictures.
constexpr int kMaxDecodeWorkers = 16;

// Takes a whole decimal number and nothing around it: "12" and "-3" pass, while " 12", "+12" and
// "12x" fail, as does a number that does not fit an int.
bool parseInt(const std::string& text, int& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // For "12x" from_chars reports no error and just stops at the "x"; the end test is what
    // refuses it. By then `out` already holds 12, so a caller must not use it after false.
    return error == std::errc() && end == text.data() + text.size();
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads "inf" and "nan", which isfinite turns away. The decimal sign is "."
    // whatever the locale.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool isHttpUrl(const std::string& url) {
    auto startsWith = [&url](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    std::size_t schemeEnd = startsWith("http://") ? 7 : startsWith("https://") ? 8 : 0;
    return schemeEnd != 0 && url.size() > schemeEnd;
}

// Checks the form only, two or three lower-case letters, and looks the code up nowhere: "ko"
// passes, "en-US" fails on its length. Capitals fail too, so the caller lowers them first.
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
    // The first "=" ends the key, which may not be empty.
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
    // Set before the type and value are checked, so a failed call leaves `out` half filled; the
    // --set entry parses into a local and drops it then.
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
        // The C++ type assigned here is what records the setting's type: "n=int:1" stores an int
        // and "n=float:1" a float.
        out.value = number;
    } else if (type == "float") {
        double number = 0;
        if (!parseDouble(value, number)) {
            why = "not a number: " + value;
            return false;
        }
        out.value = static_cast<float>(number);
    } else if (type == "string") {
        // Taken as it stands, the empty text included: "name=string:" is a valid assignment.
        out.value = value;
    } else {
        why = "unknown type '" + type + "' (bool, int, float or string)";
        return false;
    }
    return true;
}

// Splits at the first lower-case "x": "1024x614" gives 1024 and 614, while "1024x614x2" fails
// because "614x2" is no whole number. Both sides must lie from 1 to 16384. The width may be
// written even when the height then fails.
bool parseWindow(const std::string& text, int& width, int& height) {
    std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    return parseInt(text.substr(0, x), width) && parseInt(text.substr(x + 1), height) && width > 0 &&
           height > 0 && width <= 16384 && height <= 16384;
}

// A path value: any word but an empty one.
std::string readPath(std::string& out, const std::string& value) {
    if (value.empty())
        return "needs a path";
    out = value;
    return "";
}

// An http:// or https:// address, without its trailing slashes (paths are appended to it).
std::string readUrl(std::string& out, std::string value) {
    if (!isHttpUrl(value))
        return "expected an http:// or https:// address, got '" + value + "'";
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    out = value;
    return "";
}

std::string readSeconds(double& out, const std::string& value) {
    double seconds = 0;
    // Negative numbers are refused because the options keep a negative untilSeconds for "no
    // limit". `out` is written only after the check, so a bad value leaves the default.
    if (!parseDouble(value, seconds) || seconds < 0)
        return "expected a non-negative number of seconds, got '" + value + "'";
    out = seconds;
    return "";
}

} // namespace

// The table is built on the first call and lives as long as the process, so references to it stay
// valid. The lambdas capture nothing, which lets them become the plain function pointers of
// CommandLineFlag::parse. Each must return a std::string on all its paths, hence std::string()
// where "" would do for a reader.
const std::vector<CommandLineFlag>& commandLineFlags() {
    using Arity = CommandLineFlag::Arity;
    static const std::vector<CommandLineFlag> flags = {
        {"--headless", "", Arity::NONE, "", "",
         [](CommandLine& o, const std::string&) {
             o.headless = true;
             return std::string();
         },
         "no window, no sound, virtual clock (1/60 s a frame)"},
        {"--assets", "", Arity::ONE, "DIR", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.assetsDir, v); },
         "asset root (default: beside the binary, else ../share/habitgame)"},
        {"--data-dir", "", Arity::ONE, "DIR", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.dataDir, v); },
         "writable directory (default: $XDG_DATA_HOME/habitgame/)"},
        {"--set", "", Arity::ONE, "KEY=TYPE:VALUE", "needs KEY=TYPE:VALUE",
         [](CommandLine& o, const std::string& v) {
             SettingAssignment assignment;
             std::string why;
             if (!parseSetting(v, assignment, why))
                 return why + " in '" + v + "'";
             // Appended, not replaced: several --set flags are kept in the order given, even for
             // the same key.
             o.settings.push_back(std::move(assignment));
             return std::string();
         },
         "write a setting before launch (bool, int, float, string)"},
        {"--device-language", "", Arity::ONE, "CODE", "needs a language code",
         [](CommandLine& o, const std::string& v) {
             std::string code = v;
             // Lowers ASCII capitals before the check, so "KO" is stored as "ko"; the error
             // message below quotes the lowered text.
             for (char& c : code)
                 if (c >= 'A' && c <= 'Z')
                     c = static_cast<char>(c - 'A' + 'a');
             if (!isLanguageCode(code))
                 return "expected an ISO 639-1 code such as ko or en, got '" + code + "'";
             o.deviceLanguage = code;
             return std::string();
         },
         "the device language (default: from LANG)"},
        {"--host", "", Arity::ONE, "NAME=VALUE", "needs NAME=VALUE",
         [](CommandLine& o, const std::string& v) {
             std::size_t equals = v.find('=');
             // The test for a missing "=" must come first, as it keeps applyOption from being
             // called without a name and value to split. Which names and values are valid is
             // applyOption's decision.
             if (equals == std::string::npos ||
                 !DesktopHost::applyOption(o.host, v.substr(0, equals), v.substr(equals + 1)))
                 return "expected wifi=0|1, network=0|1, versionCode=N or packageId=ID, got '" + v + "'";
             return std::string();
         },
         "wifi=0|1, network=0|1, versionCode=N, packageId=ID"},
        {"--service", "", Arity::ONE, "URL", "needs a URL",
         [](CommandLine& o, const std::string& v) { return readUrl(o.serviceUrl, v); },
         "start-up and report service (default: embedded sample service)"},
        {"--policy-site", "", Arity::ONE, "URL", "needs a URL",
         [](CommandLine& o, const std::string& v) { return readUrl(o.policySiteUrl, v); },
         "base address of the policy pages"},
        {"--script", "", Arity::ONE, "FILE", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.scriptFile, v); }, "timed input"},
        {"--autoplay", "", Arity::OPTIONAL_NUMBER, "N", "",
         [](CommandLine& o, const std::string& v) {
             o.autoplay = true;
             int rounds = 0;
             // parseCommandLine passes a value only when it is a whole number, so a failure here
             // means none was given and autoplayRounds keeps its default of 1.
             if (!parseInt(v, rounds))
                 return std::string();
             // "--autoplay 0" and "--autoplay -2" end here: both words are whole numbers, so they
             // were taken as the value.
             if (rounds < 1)
                 return std::string("the number of rounds must be at least 1");
             o.autoplayRounds = rounds;
             return std::string();
         },
         "play N rounds (default 1)"},
        {"--trace", "", Arity::ONE, "FILE|-", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.traceFile, v); },
         "event log as JSON lines"},
        {"--screenshots", "", Arity::ONE, "DIR", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.screenshotDir, v); },
         "where screenshots go"},
        {"--until", "", Arity::ONE, "SECONDS", "needs a number of seconds",
         [](CommandLine& o, const std::string& v) { return readSeconds(o.untilSeconds, v); },
         "end with status 0 after this much time"},
        {"--epoch", "", Arity::ONE, "SECONDS", "needs a number of seconds",
         [](CommandLine& o, const std::string& v) { return readSeconds(o.epochSeconds, v); },
         "headless: the wall-clock time at launch"},
        {"--window", "", Arity::ONE, "WxH", "needs WxH",
         [](CommandLine& o, const std::string& v) {
             if (!parseWindow(v, o.windowWidth, o.windowHeight))
                 return "expected WxH such as 1024x614, got '" + v + "'";
             return std::string();
         },
         "frame size in pixels (default 1024x614)"},
        {"--frame-stats", "", Arity::ONE, "FILE", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.frameStatsFile, v); },
         "benchmarks: per-frame CPU times (headless: every frame drawn)"},
        {"--decode-workers", "", Arity::ONE, "N", "needs a number of threads",
         [](CommandLine& o, const std::string& v) {
             int workers = 0;
             // 0 and 16 are the ends of the range. The option's default of -1 stands for "not
             // given" and cannot be asked for.
             if (!parseInt(v, workers) || workers < 0 || workers > kMaxDecodeWorkers)
                 return "expected a number of threads from 0 to " + std::to_string(kMaxDecodeWorkers) +
                        ", got '" + v + "'";
             o.decodeWorkers = workers;
             return std::string();
         },
         "threads decoding pictures ahead (0: on the main thread)"},
        {"--check-answer", "", Arity::ONE, "FILE", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.checkAnswerFile, v); },
         "only check a start-up answer file, print its problems and exit (0 fine, 1 problems, 2 no answer)"},
        {"--pictures", "", Arity::ONE, "DIR", "needs a path",
         [](CommandLine& o, const std::string& v) { return readPath(o.picturesDir, v); },
         "with --check-answer: also check the answer's pictures in DIR"},
        {"--help", "-h", Arity::NONE, "", "",
         [](CommandLine& o, const std::string&) {
             // Only recorded: the words after it are still parsed, so "--help --bogus" ends in the
             // unknown flag's error.
             o.help = true;
             return std::string();
         },
         "print these flags and exit (also -h)"},
        {"--version", "", Arity::NONE, "", "",
         [](CommandLine& o, const std::string&) {
             o.version = true;
             return std::string();
         },
         "print the version and the commit it was built from, and exit"},
    };
    return flags;
}

// Reads the words left to right and stops at the first bad one. A repeated flag is applied again,
// so the later "--assets" wins. On an error the options hold whatever was read up to then, so ok()
// has to be checked before they are used.
CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLineResult result;
    // Sets the error in the shared result and returns a copy of it, so each failure below is a
    // single return.
    auto fail = [&result](const std::string& flag, const std::string& why) {
        result.error = flag + ": " + why;
        return result;
    };
    const std::vector<CommandLineFlag>& flags = commandLineFlags();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Without the test for an alias, an empty argument would equal the "" of the first flag
        // that has none and pass for --headless. Whole words are compared, so "--assets=DIR" is
        // unknown.
        auto flag = std::find_if(flags.begin(), flags.end(), [&word](const CommandLineFlag& f) {
            return word == f.name || (*f.alias != '\0' && word == f.alias);
        });
        if (flag == flags.end())
            return fail(word, "unknown flag (see --help)");
        std::string value;
        if (flag->arity == CommandLineFlag::Arity::ONE) {
            // The next word is the value whatever it looks like: "--trace -" depends on that, and
            // "--assets --headless" takes "--headless" as the folder.
            if (i + 1 >= args.size())
                return fail(word, flag->missing);
            value = args[++i];
        } else if (flag->arity == CommandLineFlag::Arity::OPTIONAL_NUMBER) {
            // Taken only when the next word is a whole number.
            int number = 0;
            // In "--autoplay 3 --headless" the 3 is consumed; in "--autoplay --headless" the index
            // stays put and the next turn reads --headless as a flag.
            if (i + 1 < args.size() && parseInt(args[i + 1], number))
                value = args[++i];
        }
        std::string why = flag->parse(result.options, value);
        if (!why.empty())
            return fail(word, why);
    }
    return result;
}

std::string commandLineUsage() {
    std::string usage = "usage: habitgame [flags]\n";
    for (const CommandLineFlag& flag : commandLineFlags()) {
        std::string form = flag.name;
        if (flag.arity == CommandLineFlag::Arity::ONE)
            form += std::string(" ") + flag.placeholder;
        else if (flag.arity == CommandLineFlag::Arity::OPTIONAL_NUMBER)
            form += std::string(" [") + flag.placeholder + "]";
        // Pads the form to 27 columns so the help texts line up: "--headless" is 10 long and gains
        // 17 spaces. A form of 27 or more would still get one space.
        form.resize(std::max<std::size_t>(form.size() + 1, 27), ' ');
        usage += "  " + form + flag.help + "\n";
    }
    return usage;
}

// A relative or empty XDG_DATA_HOME is ignored. Without a HOME the path starts at the current
// directory: "./.local/share/habitgame/". Only the name is built here; no folder is created.
std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/habitgame/";
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : ".";
    return base + "/.local/share/habitgame/";
}

namespace {

// The running executable's folder; "" when it cannot be told.
std::filesystem::path programFolder() {
    // The error_code overload keeps a failed read from throwing; the callers take the empty path
    // as the sign to fall back on relative names.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

} // namespace

std::vector<std::string> defaultAssetsDirs() {
    const std::filesystem::path dir = programFolder();
    if (dir.empty())
        return {"assets"};
    // The ".." is resolved in the text alone: from "/opt/game/bin" the default gives
    // "/opt/game/share/habitgame". Neither folder is looked for on disk here.
    return {(dir / "assets").string(), (dir / HABITGAME_INSTALLED_ASSETS).lexically_normal().string()};
}

std::vector<std::string> serviceModulePaths(const std::string& file) {
    const std::filesystem::path dir = programFolder();
    std::vector<std::string> paths;
    if (!dir.empty())
        paths = {(dir / file).string(),
                 (dir / HABITGAME_INSTALLED_MODULES / file).lexically_normal().string()};
    // Added even when the program's folder is unknown, so the list is never empty.
    paths.push_back(file);
    return paths;
}
