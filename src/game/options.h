#pragma once
// The command line of the ragwalk executable, parsed into GameOptions. Kept apart from main() so
// every rule about a flag is tested.
#include "game/game.h"

#include <string>
#include <vector>

enum class ParseOutcome { Run, Help, Error };

// `args` without the program name. On Error, `error` says which flag and why, in one line.
ParseOutcome ParseOptions(const std::vector<std::string>& args, GameOptions& options, std::string& error);

// The usage text printed by --help and after a bad flag.
const char* UsageText();

// Why `path` cannot be written as the screenshot file (empty when it can): a missing or
// unwritable folder, or an existing file that cannot be replaced.
std::string ScreenshotPathProblem(const std::string& path);
