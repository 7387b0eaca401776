// Runs the benchmarks, then prints the crowd summary and the targets.
#include "bench_summary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
// Gathers the result rows that benchmarks hand in while they run and, once all have finished,
// prints them as tables followed by pass or miss lines against fixed targets. The rows live in
// function-local statics, created on first use, which the setters fill and Print reads. So main
// has to run the benchmarks before it calls Print. A missed target shows in the printout and in
// Print's return value, while the process still exits with 0.
std::vector<BenchSummary::CrowdRow>& Rows() {
    static std::vector<BenchSummary::CrowdRow> rows;
    return rows;
}
std::optional<BenchSummary::VolleyRow>& Volley() {
    static std::optional<BenchSummary::VolleyRow> volley;
    return volley;
}
std::optional<BenchSummary::RoundRow>& Round() {
    static std::optional<BenchSummary::RoundRow> round;
    return round;
}
}  // namespace

// A later call replaces the row, so the last run of the benchmark is the one reported.
void BenchSummary::SetVolley(const VolleyRow& row) { Volley() = row; }
void BenchSummary::SetRound(const RoundRow& row) { Round() = row; }

// Keeps one row per crowd size: a second result for N=50 removes the first before it is appended.
// Rows stay in order of arrival until Print sorts them.
void BenchSummary::AddCrowd(const CrowdRow& row) {
    auto& rows = Rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const CrowdRow& r) { return r.n == row.n; }), rows.end());
    rows.push_back(row);
}

double BenchSummary::SimPerWall(const CrowdRow& r) {
    // Microseconds spent on one game second, turned into seconds. With 100 us a step and 50 us a
    // frame that is 5000 + 3000 = 8000 us, or 0.008 s, hence 125 game seconds per wall second. A
    // zero cost yields 0 instead of a division by zero.
    const double wallPerSimSecond = (50.0 * r.stepUs + 60.0 * r.frameUs) * 1e-6;
    return wallPerSimSecond > 0 ? 1.0 / wallPerSimSecond : 0.0;
}

int BenchSummary::Print() {
    auto& rows = Rows();
    const std::optional<VolleyRow>& volley = Volley();
    const std::optional<RoundRow>& round = Round();
    // When no benchmark handed in a row, for instance because a filter left them out, neither
    // tables nor targets are printed.
    if (rows.empty() && !volley && !round) return 0;
    if (round) {
        std::printf("\nWhole round (autoplayed \"Soldier\", headless, one core)\n");
        std::printf("%10s %12s %14s %12s\n", "sim s/s", "allocs/step", "steady steps", "scene loads");
        std::printf("%10.1f %12.3f %14d %12d\n", round->simPerWall, round->stepAllocs, round->steadyFrames,
                    round->sceneLoads);
    }
    if (volley) {
        std::printf("\nGun volley (%d guns, one shot each per 0.02 s step, into %d standing characters)\n", volley->guns,
                    volley->targets);
        std::printf("%8s %11s %11s %12s %16s\n", "shots", "shot us", "frame us", "allocs/shot", "frame allocs/shot");
        std::printf("%8d %11.2f %11.1f %12.3f %16.3f\n", volley->shots, volley->shotUs, volley->frameUs, volley->shotAllocs,
                    volley->frameAllocsPerShot);
    }
    // Sorts the shared rows in place, so the table and the targets further down both go from the
    // smallest crowd to the largest.
    std::sort(rows.begin(), rows.end(), [](const CrowdRow& a, const CrowdRow& b) { return a.n < b.n; });
    if (!rows.empty()) {
        std::printf("\nCrowd summary (single thread; sim s/s counts 50 fixed steps and 60 frames per second;\n"
                    "the floor replays the game's body poses in a bare Box2D world, \"before\" the same with every\n"
                    "body, fixture and joint stepped; game and floors interleaved, medians over blocks of frames)\n");
        std::printf("%6s %11s %11s %11s %7s %7s %11s %7s %10s %10s %10s %9s %16s %16s %9s\n", "N", "step us", "frame us",
                    "floor us", "ratio", "worst", "before us", "r.bef", "sim s/s", "allocs/st", "allocs/fr", "RSS/ch kB",
                    "game b/j/c", "floor b/j/c", "floor mm");
    }
    for (const CrowdRow& r : rows) {
        const double simPerWall = SimPerWall(r);
        // Each trio of counts is joined into one string first, so that it can be padded as a
        // single column. The widths in the row format below have to match those of the header
        // above.
        char game[32], floor[32];
        std::snprintf(game, sizeof game, "%d/%d/%d", r.gameBodies, r.gameJoints, r.gameContacts);
        std::snprintf(floor, sizeof floor, "%d/%d/%d", r.floorBodies, r.floorJoints, r.floorContacts);
        std::printf("%6d %11.1f %11.1f %11.1f %7.2f %7.2f %11.1f %7.2f %10.2f %10.2f %10.2f %9.1f %16s %16s %9.2f\n",
                    r.n, r.stepUs, r.frameUs, r.floorUs, r.ratio, r.ratioWorst, r.floorBeforeUs, r.ratioBefore,
                    simPerWall, r.stepAllocs, r.frameAllocs, r.rssPerCharacterKb, game, floor, r.floorErrorMm);
        if (r.gameBodiesStepped != r.gameBodies)
            std::printf("       (Box2D steps %d of the game's %d bodies)\n", r.gameBodiesStepped, r.gameBodies);
        if (r.beforeJoints != r.gameJoints)
            std::printf("       (Box2D holds %d of the game's %d joints; the \"before\" floor steps them all)\n", r.gameJoints,
                        r.beforeJoints);
        if (r.skippedJoints) std::printf("       (floor left out %d joints of unsupported types)\n", r.skippedJoints);
        if (r.floorTeleports) std::printf("       (floor teleported %d times where the game jumped)\n", r.floorTeleports);
    }

    int missed = 0;
    std::printf("\nTargets\n");
    // Prints one target line and counts a miss. The verdict comes from the unrounded value, so a
    // ratio of 1.504 against a limit of 1.5 prints as 1.50 and is still a MISS.
    auto check = [&](bool ok, const char* what, double value, const char* unit) {
        std::printf("  [%s] %s: %.2f%s\n", ok ? "pass" : "MISS", what, value, unit);
        if (!ok) ++missed;
    };
    for (const CrowdRow& r : rows) {
        const double ratio = r.ratio;
        const double simPerWall = SimPerWall(r);
        char what[96];
        if (r.n == 50 || r.n == 200) {
            std::snprintf(what, sizeof what, "N=%d game step <= 1.5 x floor", r.n);
            check(ratio <= 1.5, what, ratio, " x");
        }
        // Zero means that this crowd size has no speed target, as with N=50. For N=200 the factor
        // of 10 allows at most 0.1 s of wall time per game second.
        const double need = r.n == 10 ? 200.0 : r.n == 200 ? 10.0 : r.n == 1000 ? 1.0 : 0.0;
        if (need > 0) {
            std::snprintf(what, sizeof what, "N=%d whole game >= %.0f x real time", r.n, need);
            check(simPerWall >= need, what, simPerWall, " x");
        }
        std::snprintf(what, sizeof what, "N=%d no allocation per steady step", r.n);
        check(r.stepAllocs == 0.0, what, r.stepAllocs, " allocs/step");
        std::snprintf(what, sizeof what, "N=%d no allocation per steady frame", r.n);
        check(r.frameAllocs == 0.0, what, r.frameAllocs, " allocs/frame");
    }
    if (round) {
        // A factor of 50 means that 120 game seconds, for example, may take at most 2.4 s.
        check(round->simPerWall >= 50.0, "whole round >= 50 x real time", round->simPerWall, " x");
        check(round->stepAllocs == 0.0, "whole round: no allocation per steady step", round->stepAllocs, " allocs/step");
    }
    if (volley) {
        // Compared with exactly zero on purpose: a single allocation over 9000 shots would print
        // as 0.00 and yet has to count as a miss.
        check(volley->shotAllocs == 0.0, "volley: no allocation per steady shot", volley->shotAllocs, " allocs/shot");
        check(volley->frameAllocsPerShot == 0.0, "volley: no allocation for a steady shot's rays and effects",
              volley->frameAllocsPerShot, " allocs/shot");
    }
    return missed;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever is left is a mistyped
    // argument and ends the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchSummary::Print();
    return 0;
}
