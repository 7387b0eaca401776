// ragwalk: the game in a window, or headless for tests and demos.
#include "game/game.h"
#include "game/options.h"
#include "platform/files.h"
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    GameOptions o;
    std::string error;
    switch (ParseOptions(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
        case ParseOutcome::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "ragwalk: %s\n\n%s", error.c_str(), UsageText());
            return 2;
        case ParseOutcome::Run:
            break;
    }
    // Found out now rather than after the whole run.
    if (!o.screenshot.empty()) {
        const std::string problem = ScreenshotPathProblem(o.screenshot);
        if (!problem.empty()) {
            std::fprintf(stderr, "ragwalk: --screenshot: %s\n", problem.c_str());
            return 2;
        }
    }
    return RunGame(o);
}
