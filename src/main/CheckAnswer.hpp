#pragma once

#include <string>

// What `habitgame --check-answer FILE [--pictures DIR]` found: its report and the program's exit status.
struct AnswerCheck {
    // 0: the game shows everything the answer holds; 1: something would be skipped, refused, ignored or read
    // otherwise; 2: the file is not an answer (or cannot be read).
    int status = 0;
    // One problem a line ("event_info[2].btn_text: missing (the record is skipped)"), then a summary line.
    std::string report;
};

// Reads the answer in FILE with the game's own reading of the start-up answer and reports every place where
// the game would do otherwise than it says, by JSON path. With a pictures folder, each picture the answer
// names is looked up there by the last part of its address (without a query) and put through the game's
// picture guard.
AnswerCheck checkAnswerFile(const std::string& answerFile, const std::string& picturesDir);
