/*
 * Turns command-line words into GameOptions and bad input into one-line messages. ParseOptions
 * walks the arguments once from left to right, fetches values through a small lambda and checks
 * them before storing them. Options are stored as they are read, so after an error or --help the
 * earlier flags have already taken effect in the caller's object. ScreenshotPathProblem is a
 * separate step because it asks the file system, while ParseOptions only checks that the
 * screenshot name is not empty.
 */
#include "game/options.h"

#include "platform/ads.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {
// A whole decimal number in [lo, hi], with nothing after it.
bool WholeNumber(const std::string& text, long long lo, long long hi, long long& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars skips no leading spaces, takes no plus sign and reports overflow through ec.
    // "12x" stops at the x, so end differs from last and the text is refused, yet out may already
    // hold 12. Callers may use out only after a true result.
    auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && !text.empty() && out >= lo && out <= hi;
}

// A finite decimal number in [lo, hi], with nothing after it.
bool RealNumber(const std::string& text, double lo, double hi, double& out) {
    // For empty text strtod returns 0 with end at the start, which is also the end of the string,
    // so it would pass as a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a new failure.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "5s", errno catches overflow such as 1e999, and
    // isfinite refuses "inf" and "nan", which strtod accepts.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out) && out >= lo && out <= hi;
}

// Splits at the first lower-case x, so "1280x592" gives 1280 and 592, while "1280x592x2" leaves
// "592x2" for the height and fails. Both outputs are written only after both halves pass, so a bad
// size leaves the earlier one untouched.
bool ParseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long long a = 0, b = 0;
    if (!WholeNumber(text.substr(0, x), 64, 8192, a) || !WholeNumber(text.substr(x + 1), 64, 8192, b)) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}
}  // namespace

// The limits and defaults here are typed by hand. A change to a range in ParseOptions or a default
// in GameOptions, such as 1280x592, must be repeated in this text.
const char* UsageText() {
    return "usage: ragwalk [options]\n"
           "  --headless           no window, no sound device; the same game and physics\n"
           "  --size WxH           window or off-screen size in pixels (default 1280x592, each 64..8192)\n"
           "  --data-dir DIR       where settings and the save file live\n"
           "                       (default $XDG_DATA_HOME/ragwalk, else ~/.local/share/ragwalk)\n"
           "  --scene NAME         start at this scene\n"
           "  --frames N           run N frames (a whole number), then exit\n"
           "  --seconds S          run S seconds of game time, then exit\n"
           "  --fixed-dt DT        every frame advances DT seconds (repeatable runs; default 1/60 headless)\n"
           "  --seed N             seed the game's randomness (a whole number, 0..4294967295)\n"
           "  --screenshot FILE    write the last frame as PNG (works without a display)\n"
           "  --autoplay           a simple aiming bot plays the rounds\n"
           "  --ads ANSWER         how the stand-in ad service answers: granted, declined, fail,\n"
           "                       unfilled or silent (default: the stored setting, else granted)\n"
           "  --summary            print a JSON summary of the run at exit\n"
           "  --help               this text\n";
}

// A repeated flag overrides the earlier one. Parsing stops at the first error or --help, so a
// mistake before --help is reported and one after it is not seen.
ParseOutcome ParseOptions(const std::vector<std::string>& args, GameOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Moves i onto the value, so the loop does not read it as a flag afterwards. The next word
        // is taken whatever it looks like: "--scene --headless" asks for a scene called
        // "--headless".
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        long long whole = 0;
        double real = 0.0;
        if (a == "--help" || a == "-h") return ParseOutcome::Help;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--size") {
            if (!value()) return ParseOutcome::Error;
            if (!ParseSize(v, o.width, o.height)) {
                error = "--size: '" + v + "' is not WxH with whole numbers from 64 to 8192 (for example 1280x592)";
                return ParseOutcome::Error;
            }
        } else if (a == "--data-dir") {
            if (!value()) return ParseOutcome::Error;
            if (v.empty()) {
                error = "--data-dir: the folder name is empty";
                return ParseOutcome::Error;
            }
            o.dataDir = v;
        } else if (a == "--scene") {
            if (!value()) return ParseOutcome::Error;
            if (v.empty()) {
                error = "--scene: the scene name is empty";
                return ParseOutcome::Error;
            }
            o.scene = v;
        } else if (a == "--frames") {
            if (!value()) return ParseOutcome::Error;
            // The upper limit fits an int, so the cast below loses nothing. Zero is allowed and
            // ends the run before its first frame.
            if (!WholeNumber(v, 0, 1000000000, whole)) {
                error = "--frames: '" + v + "' is not a whole number from 0 to 1000000000";
                return ParseOutcome::Error;
            }
            o.frames = static_cast<int>(whole);
        } else if (a == "--seconds") {
            if (!value()) return ParseOutcome::Error;
            if (!RealNumber(v, 0.0, 1e7, real)) {
                error = "--seconds: '" + v + "' is not a number from 0 to 10000000";
                return ParseOutcome::Error;
            }
            o.seconds = real;
        } else if (a == "--fixed-dt") {
            if (!value()) return ParseOutcome::Error;
            // The lower limit stays above zero because a fixedDt of 0 in GameOptions means that no
            // step was given.
            if (!RealNumber(v, 1e-4, 1.0, real)) {
                error = "--fixed-dt: '" + v + "' is not a number from 0.0001 to 1";
                return ParseOutcome::Error;
            }
            o.fixedDt = static_cast<float>(real);
        } else if (a == "--seed") {
            if (!value()) return ParseOutcome::Error;
            if (!WholeNumber(v, 0, 4294967295LL, whole)) {
                error = "--seed: '" + v + "' is not a whole number from 0 to 4294967295";
                return ParseOutcome::Error;
            }
            o.seed = static_cast<uint32_t>(whole);
            // Recorded separately because 0 is a valid seed and also the field's default.
            o.seeded = true;
        } else if (a == "--ads") {
            if (!value()) return ParseOutcome::Error;
            // Parsed here only to check it. The text itself is stored, and StartGame parses it
            // again when it sets up the ads.
            if (!ParseLocalAdAnswer(v)) {
                error = "--ads: '" + v + "' is not one of granted, declined, fail, unfilled, silent";
                return ParseOutcome::Error;
            }
            o.ads = v;
        } else if (a == "--screenshot") {
            if (!value()) return ParseOutcome::Error;
            if (v.empty()) {
                error = "--screenshot: the file name is empty";
                return ParseOutcome::Error;
            }
            o.screenshot = v;
        } else {
            // Words without dashes end up here too, since the program takes no positional
            // arguments.
            error = "unknown option '" + a + "'";
            return ParseOutcome::Error;
        }
    }
    return ParseOutcome::Run;
}

// The answer holds only for the moment of the call, and nothing is created or opened to find it.
std::string ScreenshotPathProblem(const std::string& path) {
    namespace fs = std::filesystem;
    // Passing an error code selects the overloads that do not throw. A query that fails counts as
    // "no" in the tests below.
    std::error_code ec;
    const fs::path file(path);
    if (fs::is_directory(file, ec)) return "'" + path + "' is a folder";
    fs::path folder = file.parent_path();
    // A bare name such as "out.png" has no parent path, so the current folder is checked instead.
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return "the folder '" + folder.string() + "' does not exist";
    // Overwriting needs write permission on the file itself, while creating a new one needs it on
    // the folder.
    if (fs::exists(file, ec)) {
        if (access(file.c_str(), W_OK) != 0) return "'" + path + "' cannot be replaced: " + std::strerror(errno);
    } else if (access(folder.c_str(), W_OK) != 0) {
        return "the folder '" + folder.string() + "' cannot be written: " + std::strerror(errno);
    }
    return {};
}
