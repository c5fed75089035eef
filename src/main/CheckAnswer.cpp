#include "main/CheckAnswer.hpp"

#include "engine/assets/PictureGuard.hpp"
#include "engine/base/RegularFile.hpp"
#include "net/StartupAnswer.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace {

// The HTTP client's cap on a response body: a larger answer never reaches the game.
constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;
// The cache's own cap on a picture file.
constexpr std::size_t kMaxPictureBytes = 32 * 1024 * 1024;

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The file a picture's address names in the publisher's folder: what follows its last "/", without a query
// or fragment (the sample service and the preview serve it under that name).
std::string fileOf(const std::string& cacheName) {
    return cacheName.substr(0, cacheName.find_first_of("?#"));
}

// The guard's verdict on one picture of the folder: what is wrong with it and what the game does about it;
// nothing when the game shows it.
std::optional<std::pair<std::string, std::string>> pictureProblem(const std::string& dir,
                                                                  const std::string& file) {
    const engine::FileRead read = engine::readRegularFile(dir + "/" + file, kMaxPictureBytes);
    if (!read.ok())
        return std::make_pair(file + " " + read.reason() + " in " + dir,
                              std::string("the picture cannot be fetched"));
    const engine::PictureCheck check = engine::checkPicture(read.bytes.data(), read.bytes.size());
    if (check.accepted)
        return std::nullopt;
    const std::string effect = "the picture is refused: " + check.refusal;
    if (check.header.format != engine::PictureHeader::Format::Unknown)
        return std::make_pair(std::to_string(check.header.width) + " x " +
                                  std::to_string(check.header.height) + " is beyond the picture limits",
                              effect);
    return std::make_pair(file + " is not a picture the game shows", effect);
}

} // namespace

AnswerCheck checkAnswerFile(const std::string& answerFile, const std::string& picturesDir) {
    AnswerCheck check;
    const engine::FileRead read = engine::readRegularFile(answerFile, kMaxAnswerBytes);
    if (!read.ok()) {
        check.status = 2;
        check.report = answerFile + ": not an answer: the file " + read.reason() + "\n";
        return check;
    }
    std::vector<AnswerProblem> problems;
    StartupAnswerReading reading = readStartupAnswer(
        std::string(read.bytes.begin(), read.bytes.end()),
        [&problems](AnswerProblem problem) { problems.push_back(std::move(problem)); }, true);
    if (!reading.answer) {
        check.status = 2;
        check.report = answerFile + ": not an answer: " + reading.failure + "\n";
        return check;
    }
    std::size_t refusedPictures = 0;
    if (!picturesDir.empty()) {
        for (const AnswerPicture& picture : reading.pictures) {
            if (auto problem = pictureProblem(picturesDir, fileOf(picture.cacheName))) {
                ++refusedPictures;
                problems.push_back(AnswerProblem{picture.path, problem->first, problem->second, ""});
            }
        }
    }

    std::size_t skipped = 0;
    for (const AnswerProblem& problem : problems) {
        check.report += problem.line() + "\n";
        if (problem.effect == "the record is skipped")
            ++skipped;
    }
    const StartupAnswer& answer = *reading.answer;
    std::size_t events = 0, apps = 0;
    if (answer.events)
        for (const EventInfo& event : *answer.events)
            events += event.img_url.empty() ? 0 : 1;
    if (answer.apps)
        for (const PopupInfo& app : *answer.apps)
            apps += app.img.empty() || app.img_url.empty() ? 0 : 1;
    check.report += answerFile + ": " +
                    (problems.empty() ? "no problems" : plural(problems.size(), "problem", "problems"));
    if (skipped > 0)
        check.report += ", " + plural(skipped, "of them skips a record", "of them skip a record");
    if (!picturesDir.empty())
        check.report += "; " + plural(reading.pictures.size(), "picture", "pictures") + " checked in " +
                        picturesDir + ", " + std::to_string(refusedPictures) + " refused";
    check.report += "; the game lists " + plural(events, "event", "events") + " and " +
                    plural(apps, "promoted app", "promoted apps") + "\n";
    check.status = problems.empty() ? 0 : 1;
    return check;
}
