/*
 * Compares the text from commandLineManPage with the table from commandLineFlags: the title line,
 * an entry for each flag in table order with its help beneath, and the escaping of hyphens in text
 * lines.
 */
#include "main/ManPage.hpp"

#include "main/CommandLine.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// roff's form of a flag name: every hyphen escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ManPage, ListsEveryFlagOfTheTableInItsOrderWithItsHelp) {
    const std::string page = commandLineManPage("9.8.7");
    EXPECT_EQ(page.rfind(".TH HABITGAME 6 \"\" \"habitgame 9.8.7\" \"Games\"\n", 0), 0u)
        << page.substr(0, 80);
    std::size_t at = page.find(".SH OPTIONS\n");
    ASSERT_NE(at, std::string::npos);
    for (const CommandLineFlag& flag : commandLineFlags()) {
        const std::string entry = ".TP\n\\fB" + escaped(flag.name) + "\\fR";
        // The search starts at the previous flag's help, so an entry placed before its predecessor
        // counts as missing.
        const std::size_t found = page.find(entry, at);
        ASSERT_NE(found, std::string::npos) << flag.name << " missing or out of order";
        // The flag's line, then its help on the next.
        const std::size_t helpStart = page.find('\n', found + 4) + 1;
        // The search for the line's end began at found + 4, past the four characters of ".TP\n";
        // otherwise it would stop at that first newline.
        EXPECT_EQ(page.substr(helpStart, page.find('\n', helpStart) - helpStart), escaped(flag.help))
            << flag.name;
        at = helpStart;
    }
}

TEST(ManPage, TextLinesHoldNoBareHyphenOrControlCharacterAtTheirStart) {
    std::istringstream lines(commandLineManPage("1.0.0"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '.')
            continue;
        // roff reads a leading apostrophe, like a leading dot, as the start of a request.
        EXPECT_NE(line[0], '\'') << line;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool bare = line[i] == '-' && (i == 0 || line[i - 1] != '\\');
            EXPECT_FALSE(bare) << "a bare hyphen in: " << line;
        }
    }
}

} // namespace
