#pragma once
// The sprite names a scene can show, found without loading anything: every string in the scene's
// file and in the template and data-asset files it names, and in those they name in turn.
//
// A list naming several data assets is a set of alternatives the game picks one of (one skin of
// many); only the ones already loaded are followed, so a scene does not paint the art of choices it
// did not make. Templates are always followed: any of them may be spawned.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SpritesReachable {
// Strings reachable from scenes/<scene>.json under `root`, each once, in the order met. `loaded`
// tells whether a data asset is already in use; a file that is missing or broken adds nothing.
std::vector<std::string> FromScene(const std::filesystem::path& root, std::string_view scene,
                                   const std::function<bool(std::string_view)>& loaded);
// Forgets the files read so far (tests that rewrite them).
void ForgetFiles();
}  // namespace SpritesReachable
