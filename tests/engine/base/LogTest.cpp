#include "engine/base/Log.hpp"

#include "support/TraceLines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// The texts of the `log` events among the trace lines.
std::vector<std::string> logTexts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const auto& event : test::parsedEvents(lines, "log"))
        texts.emplace_back(event["text"].GetString(), event["text"].GetStringLength());
    return texts;
}

// A line up to the bound is logged as it is; a longer one keeps its first kMaxLogTextBytes bytes and says
// how long it was, through either call (a label and a text split anywhere), whatever its length (up to the
// HTTP client's 16 MiB body cap).
TEST(Log, LongLinesKeepTheirStartAndTheirLength) {
    const std::size_t bound = engine::kMaxLogTextBytes;
    const std::size_t lengths[] = {0, 1, 2000, bound - 1, bound, bound + 1, bound + 100, 1 << 20, 16 << 20};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string line(length, 'x');
        for (std::size_t i = 0; i < length; i += 7)
            line[i] = static_cast<char>('a' + i % 26);
        const std::string expected =
            length <= bound ? line
                            : line.substr(0, bound) + kEllipsis + " (" + std::to_string(length) + " bytes)";
        test::TraceRecorder trace;
        testing::internal::CaptureStderr();
        for (std::size_t split : {std::size_t{0}, length / 2, length})
            engine::logText(std::string_view(line).substr(0, split), std::string_view(line).substr(split));
        engine::log("%s", line.c_str());
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logTexts(trace.lines), std::vector<std::string>(4, expected));
        std::string lines;
        for (int i = 0; i < 4; ++i)
            lines += expected + "\n";
        EXPECT_EQ(written, lines);
    }
}

// The cut falls between UTF-8 characters, so the kept text is still text; the length counts bytes.
TEST(Log, TheCutKeepsWholeCharacters) {
    const std::size_t bound = engine::kMaxLogTextBytes;
    for (std::size_t ascii = 0; ascii < 4; ++ascii) {
        SCOPED_TRACE(ascii);
        std::string line(ascii, '>');
        while (line.size() < bound + 10)
            line += "\xEC\x96\x91"; // 양
        test::TraceRecorder trace;
        engine::log("%s", line.c_str());
        const std::vector<std::string> texts = logTexts(trace.lines);
        ASSERT_EQ(texts.size(), 1u);
        const std::size_t kept = ascii + (bound - ascii) / 3 * 3;
        EXPECT_EQ(texts[0],
                  line.substr(0, kept) + kEllipsis + " (" + std::to_string(line.size()) + " bytes)");
    }
}

} // namespace
