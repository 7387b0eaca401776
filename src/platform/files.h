#pragma once
// The data folder and the few file operations stored data needs: whole-file reads, durable
// atomic replacement (a crash leaves either the old or the new file, never a mix), moves, and
// keeping a bad file aside so it can be looked at later.
// Functions returning bool never throw; with `error` given, a failure fills it with a readable line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Files {
// Uses `dir` as the data folder from now on (--data-dir). An empty path returns to the default.
void SetDataDir(std::filesystem::path dir);
// The data folder: the one set, else $XDG_DATA_HOME/ragwalk (when absolute), else
// $HOME/.local/share/ragwalk. Created the first time it is asked for; a failure is logged once
// and the path is still returned (writes into it will then fail and report).
std::filesystem::path DataDir();
// Changes with every SetDataDir of a folder; 0 while the default lookup is in use (which follows
// the environment, so a path worked out from DataDir() may be kept only while this is unchanged and
// not 0).
uint64_t DataDirVersion();

// Reads the whole file as bytes.
bool ReadFile(const std::filesystem::path& file, std::string& out, std::string* error = nullptr);

// Writes `bytes` to `target`.tmp, syncs it, renames it over `target` and syncs the folder.
// On failure the temp file is removed and `target` keeps its old content.
bool AtomicWrite(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);

// Creates or truncates `file`, writes `bytes` and syncs it, for callers that manage their own temp
// name. A file this call created or truncated is removed again if writing fails.
bool WriteFileSynced(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// The same for a name the caller keeps as text (a save in play makes no path for it).
bool WriteFileSynced(const char* file, std::string_view bytes, std::string* error = nullptr);

// Renames `from` to `to`, replacing `to`, then syncs the folder(s). Both must be on one file system.
// Once the rename has happened it returns true; a folder that cannot be synced is only logged.
bool MoveReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);
bool MoveReplace(const char* from, const char* to, std::string* error = nullptr);

bool Exists(const std::filesystem::path& file);
// True when something was removed; a failure to remove an existing file is logged.
bool Remove(const std::filesystem::path& file);

// Renames `file` to `file` + `suffix` (e.g. ".bad-<ticks>"), or, when that name is taken, to
// `file` + `suffix` + "-1", "-2", ...; never replaces anything. Returns the new path, or an empty
// path (logged) when `file` is missing or cannot be moved.
std::filesystem::path KeepAside(const std::filesystem::path& file, std::string_view suffix);
}  // namespace Files
