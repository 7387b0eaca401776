#pragma once
// The tables printed at the end of the run (one row per crowd size, the gun volley, the whole
// round), with the targets checked.

namespace BenchSummary {
struct CrowdRow {
    int n = 0;
    int frames = 0;
    // Medians over short blocks of frames, the game and both floors interleaved in one process.
    double stepUs = 0, frameUs = 0, floorUs = 0;
    double floorBeforeUs = 0;              // the floor as the game drove Box2D before (every body stepped)
    double ratio = 0, ratioBefore = 0;     // game step / floor, median over blocks
    double ratioWorst = 0;                 // the worst block's game step / floor
    int gameBodiesStepped = 0;             // bodies Box2D steps (switched on)
    int beforeJoints = 0;                  // joints the "before" floor steps (held ones too)
    double stepAllocs = 0, frameAllocs = 0;
    double rssPerCharacterKb = 0;
    int gameBodies = 0, gameJoints = 0, gameContacts = 0;
    int floorBodies = 0, floorJoints = 0, floorContacts = 0, skippedJoints = 0;
    double floorErrorMm = 0;  // how far the replayed floor ended from the game's poses
    int floorTeleports = 0;
};
// The gun volley: shots timed one by one, and the frame that steps their rays and effects.
struct VolleyRow {
    int guns = 0, targets = 0, shots = 0;
    double shotUs = 0, frameUs = 0;
    double shotAllocs = 0;          // per shot, inside the shot
    double frameAllocsPerShot = 0;  // the frame's allocations per shot fired before it
};
void SetVolley(const VolleyRow& row);
// A whole autoplayed round: game seconds per wall-clock second, allocations per steady step.
struct RoundRow {
    double simPerWall = 0;
    double stepAllocs = 0;
    int steadyFrames = 0, sceneLoads = 0;
};
void SetRound(const RoundRow& row);
// Seconds of game per second of wall clock: fixed steps at 0.02 s and 60 frames a second, the
// step and the per-frame work measured apart.
double SimPerWall(const CrowdRow& row);
void AddCrowd(const CrowdRow& row);
// Prints the table; returns the number of targets missed.
int Print();
}  // namespace BenchSummary
