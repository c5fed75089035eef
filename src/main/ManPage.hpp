#pragma once

#include <string>

// The manual page habitgame(6) in roff (man macros): its options are the flag table of the command line
// (commandLineFlags), the same that --help prints, around a fixed text on what the game is, its exit status,
// files and environment. `version` names the release in the page's header.
std::string commandLineManPage(const std::string& version);
