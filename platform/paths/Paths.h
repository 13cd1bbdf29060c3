#pragma once
// File-system places of the program and conversions of the system's
// backslash-written paths. Any thread.
#include <cstddef>
#include <string>

namespace platform {

// Converts a path written with backslashes ("images\\a.png") to the file
// system's form; forward slashes and UTF-8 pass unchanged.
std::string NativePath(const std::string& path);

// Folder of the running program file, without a trailing separator.
std::string ExeDir();

// Full path of the running program file.
std::string ExePath();

// The settings file's name, in the data folder below.
constexpr char SettingsFileName[] = "System.ini";

// Folder of the program's own writable files (System.ini, "running.dat",
// "temp", "bmtemp.bmp"): programDir itself when this user can write there (a
// build tree, a portable copy), otherwise the per-user folder
// $XDG_CONFIG_HOME/orbivue (else ~/.config/orbivue), created on first use and
// seeded with the System.ini shipped in programDir when it has none yet.
// Pictures and sibling programs stay in programDir. Returns programDir when
// no per-user folder can be made either. Any thread.
std::string DataDirFor(const std::string& programDir);
// DataDirFor(ExeDir()).
std::string DataDir();

// Per-user folder for locks and message sockets, created with mode 0700 on
// first use. ORBIVUE_RUNTIME_DIR names it exactly; by default it is
// $XDG_RUNTIME_DIR/orbivue, else "orbivue-<uid>" in the temporary folder
// ($TMPDIR, else /tmp). A default name that another user holds, or that is a
// link, a file or a folder others can write into, is passed over for
// "<name>.1", "<name>.2", ...: the first this user owns or can create, the
// same for every program of this user. Empty when there is none, with the
// reason in *why (when given).
std::string RuntimeDir(std::string* why = nullptr);

// Makes dir a folder only this user can enter: creates it (and its parents)
// with mode 0700, or takes an existing folder that is no symbolic link and is
// owned by this user, narrowing its mode to 0700. False otherwise.
bool EnsurePrivateDir(const std::string& dir);

// Private per-user folder for temporary files (mode 0700), created on first
// use in the temporary folder as "orbivue-tmp-<uid>" (or the first of
// "<name>.1", "<name>.2", ... this user can trust, as RuntimeDir). Empty on
// failure.
std::string PrivateTempDir();

// The user's Documents folder (XDG user dir, else $HOME/Documents).
std::string DocumentsDir();

// Creates a folder and its parents. True when it exists afterwards.
bool MakeDirs(const std::string& path);

// Creates a new, empty file with a unique name "<prefix>XXXXXX<suffix>" in
// `dir` (O_EXCL, mode 0600). Returns its path, or "" after a bounded number of
// attempts failed.
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& suffix);

// Writes the bytes from the file's start without truncating it first (a new
// file is made when `create`, mode 0666 less the umask); a longer old content
// is cut after the bytes. On ext4 a truncate to zero makes the close start
// writing the file out, and deleting a temporary file then waits for the
// disk. False when the file cannot be opened or written; a partial file is
// left to the caller, and `opened` (when given) tells whether there is one.
// Any thread.
bool WriteFileInPlace(const std::string& path, const void* bytes, std::size_t size, bool create,
                      bool* opened = nullptr);

}  // namespace platform
