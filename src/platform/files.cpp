/*
 * Reads, writes and moves whole files through POSIX calls, and works out which folder stored data
 * lives in. A replacement runs through WriteSynced and then Move: the bytes are synced under a
 * temporary name, renamed, and then the folder is synced, and a crash can leave a partial target
 * if that order changes. The path and text overloads share these helpers. Failures before the
 * rename come back as false with a line of text, later ones are only logged. The data folder state
 * is shared between threads behind one mutex.
 */
#include "platform/files.h"

#include "platform/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Files {
namespace {
// Guards the three variables below.
std::mutex g_dirMutex;
fs::path g_dataDir;   // set by SetDataDir; empty = default lookup
// Counts each SetDataDir call, even one with an empty path, so setting folder A, then the default,
// then A again gives 1 and later 3, and a path kept from the first time is seen as old.
uint64_t g_dataDirVersion = 0;
fs::path g_prepared;  // last folder we tried to create, so it is created (or reported) once

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Returns false so that callers can fail in one statement. Without an `error` string the text is
// dropped, not logged.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

fs::path FolderOf(const fs::path& file) {
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The folder holding `file`, spelled into `out`: a save in play reuses the caller's kept text
// rather than making paths. "." for a bare file name, "/" for a file at the top.
const char* FolderText(std::string_view file, std::string& out) {
    const size_t slash = file.find_last_of('/');
    if (slash == std::string_view::npos) {
        out.assign(".");
        return out.c_str();
    }
    // Steps back over repeated slashes: "saves//a.json" gives "saves". For "/a.json" end is 0, and
    // one character is kept so the result is "/".
    size_t end = slash;
    while (end > 0 && file[end - 1] == '/') --end;
    out.assign(file.substr(0, end == 0 ? 1 : end));
    return out.c_str();
}

// Makes a rename or creation in `dir` durable. Returns 0 or an errno value.
int SyncFolder(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Holds the sync error, since close may change errno.
    int err = 0;
    // Some file systems cannot sync a folder; that is not a failure of ours.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    ::close(fd);
    return err;
}

void SyncFolderOrWarn(const char* dir) {
    if (int err = SyncFolder(dir); err != 0) Log::Warning("Files: cannot sync folder '{}': {}", dir, ErrnoText(err));
}
void SyncFolderOrWarn(const fs::path& dir) { SyncFolderOrWarn(dir.c_str()); }

// Truncates at once, so the old content is gone even if a later step fails; AtomicWrite passes a
// temporary name for this reason. Empty `bytes` skip the loop and leave an empty, synced file.
bool WriteSynced(const char* file, std::string_view bytes, std::string* error) {
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, fmt::format("cannot create '{}': {}", file, ErrnoText(errno)));
    // The error number comes in as an argument, read before close and unlink can overwrite errno.
    auto abandon = [&](std::string_view what, int err) {
        ::close(fd);
        ::unlink(file);
        return Fail(error, fmt::format("cannot {} '{}': {}", what, file, ErrnoText(err)));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part: of 10000 bytes it may write 4096, and the next round asks
        // for the other 5904.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("write", errno);
        }
        // No progress and no errno to report; trying again could loop forever.
        if (n == 0) return abandon("write", EIO);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("sync", errno);
    // Not sent through abandon, which would close the descriptor twice; by then its number may
    // belong to another thread's file.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(file);
        return Fail(error, fmt::format("cannot close '{}': {}", file, ErrnoText(err)));
    }
    return true;
}

bool Move(const char* from, const char* to, std::string* error) {
    if (::rename(from, to) != 0)
        return Fail(error, fmt::format("cannot move '{}' to '{}': {}", from, to, ErrnoText(errno)));
    // The move has happened; a folder that cannot be synced only weakens durability, so warn.
    thread_local std::string toDir, fromDir;
    SyncFolderOrWarn(FolderText(to, toDir));
    // Moving "a/x" to "b/x" changes two folders, so both are synced; within one folder a single
    // sync is enough.
    if (FolderText(from, fromDir); fromDir != toDir) SyncFolderOrWarn(fromDir.c_str());
    return true;
}

fs::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        // Relative values are invalid for this variable and are ignored.
        fs::path p(xdg);
        if (p.is_absolute()) return p / "ragwalk";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        // The result lies in static storage that a later call may overwrite, so it is turned into
        // a path right below.
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
    }
    if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share" / "ragwalk";
    // Last resort, relative to the working directory.
    return fs::path("ragwalk-data");
}

// Renames without replacing; falls back to check-then-rename where the kernel lacks the flag.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean the flag or the call is not supported. Other errors, EEXIST among them, are
    // real answers for the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    std::error_code ec;
    // Looks at the link itself, so a dangling link still counts as a taken name.
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
}  // namespace

void SetDataDir(fs::path dir) {
    std::lock_guard lock(g_dirMutex);
    g_dataDir = std::move(dir);
    ++g_dataDirVersion;
}

fs::path DataDir() {
    std::lock_guard lock(g_dirMutex);
    fs::path dir = g_dataDir.empty() ? DefaultDataDir() : g_dataDir;
    if (dir != g_prepared) {
        // Set before the attempt, so a failure is not tried and logged on each call. A folder
        // deleted later is not made again until a different one has been asked for in between.
        g_prepared = dir;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec))
            Log::Error("Files: cannot create data folder '{}': {}", dir.string(),
                       ec ? ec.message() : std::string("not a folder"));
    }
    return dir;
}

uint64_t DataDirVersion() {
    std::lock_guard lock(g_dirMutex);
    // A set folder never reports 0, because the counter was raised in the same locked step that
    // stored it.
    return g_dataDir.empty() ? 0 : g_dataDirVersion;
}

bool ReadFile(const fs::path& file, std::string& out, std::string* error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, fmt::format("cannot open '{}': {}", file.string(), ErrnoText(errno)));
    std::string data;
    char buffer[1 << 16];
    for (;;) {
        // Reads until 0 marks the end rather than trusting a size, so short reads do no harm.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return Fail(error, fmt::format("cannot read '{}': {}", file.string(), ErrnoText(err)));
        }
    }
    ::close(fd);
    // Assigned only after the whole file was read; on failure `out` keeps what it had.
    out = std::move(data);
    return true;
}

bool WriteFileSynced(const fs::path& file, std::string_view bytes, std::string* error) {
    return WriteSynced(file.c_str(), bytes, error);
}

bool MoveReplace(const fs::path& from, const fs::path& to, std::string* error) {
    return Move(from.c_str(), to.c_str(), error);
}

bool WriteFileSynced(const char* file, std::string_view bytes, std::string* error) {
    return WriteSynced(file, bytes, error);
}

bool MoveReplace(const char* from, const char* to, std::string* error) { return Move(from, to, error); }

bool AtomicWrite(const fs::path& target, std::string_view bytes, std::string* error) {
    // Spelled in kept text: settings are saved in play.
    thread_local std::string tmp;
    // The temporary file sits beside the target, which keeps the rename within one folder and so
    // one file system.
    tmp.assign(target.native());
    tmp.append(".tmp");
    if (!WriteSynced(tmp.c_str(), bytes, error)) return false;
    // WriteSynced removes its own leftovers, but after a failed move the finished temporary file
    // is still there.
    if (!Move(tmp.c_str(), target.c_str(), error)) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Follows links, so a dangling link counts as missing, as does a file whose status cannot be read.
bool Exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

bool Remove(const fs::path& file) {
    std::error_code ec;
    // A missing file sets no error, so it gives false without a warning.
    const bool removed = fs::remove(file, ec);
    if (ec) Log::Warning("Files: cannot remove '{}': {}", file.string(), ec.message());
    return removed;
}

fs::path KeepAside(const fs::path& file, std::string_view suffix) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        Log::Warning("Files: cannot keep '{}' aside: it does not exist", file.string());
        return {};
    }
    constexpr int kMaxTries = 1000;
    // For "a.json" and ".bad" the names tried are "a.json.bad", "a.json.bad-1" and so on up to
    // "-999".
    for (int i = 0; i < kMaxTries; ++i) {
        fs::path candidate = file;
        candidate += std::string(suffix);
        if (i > 0) candidate += fmt::format("-{}", i);
        const int err = RenameNoReplace(file, candidate);
        if (err == 0) {
            SyncFolderOrWarn(FolderOf(file));
            return candidate;
        }
        // Only a taken name is worth another try; other errors would most likely repeat for the
        // next one.
        if (err != EEXIST && err != ENOTEMPTY) {
            Log::Warning("Files: cannot keep '{}' aside as '{}': {}", file.string(), candidate.string(), ErrnoText(err));
            return {};
        }
    }
    Log::Warning("Files: cannot keep '{}' aside: no free name with suffix '{}'", file.string(), suffix);
    return {};
}
}  // namespace Files
