// ragwalk: the game in a window, or headless for tests and demos.
#include "game/game.h"
#include "platform/files.h"
#include "platform/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void Usage(FILE* out) {
    std::fputs(
        "usage: ragwalk [options]\n"
        "  --headless           no window, no sound device; the same game and physics\n"
        "  --size WxH           window or off-screen size in pixels (default 1280x592)\n"
        "  --data-dir DIR       where settings and the save file live\n"
        "                       (default $XDG_DATA_HOME/ragwalk, else ~/.local/share/ragwalk)\n"
        "  --scene NAME         start at this scene\n"
        "  --frames N           run N frames, then exit\n"
        "  --seconds S          run S seconds of game time, then exit\n"
        "  --fixed-dt DT        every frame advances DT seconds (repeatable runs; default 1/60 headless)\n"
        "  --seed N             seed the game's randomness\n"
        "  --screenshot FILE    write the last frame as PNG (works without a display)\n"
        "  --autoplay           a simple aiming bot plays the rounds\n"
        "  --summary            print a JSON summary of the run at exit\n"
        "  --help               this text\n",
        out);
}

bool ParseSize(const char* text, int& w, int& h) {
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 8192 && h <= 8192;
}
}  // namespace

int main(int argc, char** argv) {
    GameOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ragwalk: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](const char* name, double lo, double hi) {
            const char* v = value(name);
            char* end = nullptr;
            double d = std::strtod(v, &end);
            if (!end || *end || !(d >= lo && d <= hi)) {
                std::fprintf(stderr, "ragwalk: %s: '%s' is not a number in [%g, %g]\n", name, v, lo, hi);
                std::exit(2);
            }
            return d;
        };
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--headless") o.headless = true;
        else if (a == "--size") {
            const char* v = value("--size");
            if (!ParseSize(v, o.width, o.height)) {
                std::fprintf(stderr, "ragwalk: --size: '%s' is not WxH (64..8192)\n", v);
                return 2;
            }
        } else if (a == "--data-dir") o.dataDir = value("--data-dir");
        else if (a == "--scene") o.scene = value("--scene");
        else if (a == "--frames") o.frames = static_cast<int>(number("--frames", 0, 1e9));
        else if (a == "--seconds") o.seconds = number("--seconds", 0, 1e7);
        else if (a == "--fixed-dt") o.fixedDt = static_cast<float>(number("--fixed-dt", 1e-4, 1.0));
        else if (a == "--seed") {
            o.seed = static_cast<uint32_t>(number("--seed", 0, 4294967295.0));
            o.seeded = true;
        } else if (a == "--screenshot") o.screenshot = value("--screenshot");
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--summary") o.summary = true;
        else {
            std::fprintf(stderr, "ragwalk: unknown option '%s'\n\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return RunGame(o);
}
