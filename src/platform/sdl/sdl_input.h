#pragma once
// The SDL side of the input system: keys by scancode (no repeats), the mouse in screen pixels
// from the bottom-left corner, game controllers (opened as they connect) and fingers. Touches
// reach the input only as touches, never as the mouse copies SDL makes of them.
#include <SDL.h>

// Starts the game-controller subsystem; the controllers already plugged in arrive as
// connection events. False (with a warning) when it cannot start: keyboard, mouse and touch
// still work.
bool StartSdlInput();
void StopSdlInput();
// Feeds one event of `window`, whose drawable is `width` x `height` pixels.
void FeedSdlInputEvent(const SDL_Event& e, SDL_Window* window, int width, int height);
