#pragma once

#include "engine/assets/Settings.hpp"
#include "host/DesktopHost.hpp"

#include <string>
#include <vector>

// A settings key written before launch (--set KEY=TYPE:VALUE).
struct SettingAssignment {
    std::string key;
    engine::Settings::Value value;
};

// Everything the command line can ask for, already checked.
struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string assetsDir; // "" = the first of defaultAssetsDirs() that is a folder
    std::string dataDir;   // "" = the user's data directory
    std::vector<SettingAssignment> settings;
    std::string deviceLanguage; // "" = from LANG
    DesktopHost::Options host;
    std::string serviceUrl;
    std::string policySiteUrl;
    std::string scriptFile;
    bool autoplay = false;
    int autoplayRounds = 1;
    std::string traceFile; // "" = no trace, "-" = standard output
    std::string screenshotDir;
    std::string frameStatsFile; // "" = no per-frame probe (benchmarks only)
    double untilSeconds = -1;   // negative = no limit
    double epochSeconds = 1767225600;
    int windowWidth = 1024;
    int windowHeight = 614;
    int decodeWorkers = -1; // threads decoding pictures ahead; 0 = on the main thread; negative = default
    std::string checkAnswerFile; // "" = play; else only check this start-up answer (CheckAnswer.hpp)
    std::string picturesDir;     // with checkAnswerFile: the folder of the answer's pictures
};

// The outcome of parsing: the options, or one message naming the bad flag (the program then exits with 2).
struct CommandLineResult {
    CommandLine options;
    std::string error;
    bool ok() const { return error.empty(); }
};

// One flag of the command line: the one place that says what it is called, what follows it, how it is read
// and what --help says of it (docs/runtime.md's flag table is held to these by a test).
struct CommandLineFlag {
    // NONE: the flag alone; ONE: the next word is its value; OPTIONAL_NUMBER: the next word only when it is
    // a whole number.
    enum class Arity { NONE, ONE, OPTIONAL_NUMBER };
    const char* name;
    const char* alias; // another spelling ("" for none)
    Arity arity;
    const char* placeholder; // the value in --help ("DIR")
    const char* missing;     // the message when a value is missing
    // Reads the value ("" for NONE, and for OPTIONAL_NUMBER without one) into the options: "" when fine,
    // else why not, without the flag's name.
    std::string (*parse)(CommandLine& options, const std::string& value);
    const char* help;
};

// Every flag, in the order --help lists them.
const std::vector<CommandLineFlag>& commandLineFlags();

// Parses the arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

// The usage text of --help, one line a flag of the table.
std::string commandLineUsage();

// $XDG_DATA_HOME/habitgame/, else ~/.local/share/habitgame/ (with a trailing "/").
std::string defaultDataDir();
// Where the assets are looked for without --assets, in this order: the "assets" folder beside the running
// executable (a build links it there), then the installed ones, ../share/habitgame from the executable's
// folder (as `cmake --install` lays them out, whatever the prefix).
std::vector<std::string> defaultAssetsDirs();
// Where the embedded service's module `file` is looked for, in this order: beside the running executable (a
// build puts it there), then the installed one, ../lib/habitgame from the executable's folder (or wherever
// the install's library folder is), then by the bare name, which finds a module the process has linked (the
// tests) or the loader's own folders.
std::vector<std::string> serviceModulePaths(const std::string& file);
