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
    std::string assetsDir; // "" = the assets beside the executable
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
};

// The outcome of parsing: the options, or one message naming the bad flag (the program then exits with 2).
struct CommandLineResult {
    CommandLine options;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

// The usage text of --help.
std::string commandLineUsage();

// $XDG_DATA_HOME/habitgame/, else ~/.local/share/habitgame/ (with a trailing "/").
std::string defaultDataDir();
// The "assets" folder beside the running executable.
std::string defaultAssetsDir();
