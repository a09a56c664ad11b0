#pragma once

#include <optional>

// Answers "--version" and "--help" on standard output before any window exists; the exit status
// when it did, nothing when the program should start as usual. Other arguments are left alone.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]);
