// Files that must survive the process dying at any instant. A replaced file is written whole to a
// temporary file in the same folder ("<file>.new-<pid>-<n>", a name no other process or write uses),
// flushed to the device and renamed over the old one, so a reader finds either the old bytes or the
// new ones. Temporaries of `file` left by killed processes are removed by the next write. A damaged file is moved aside under a name that no
// earlier copy holds, so every damaged copy is kept.
#pragma once

#include <string>

namespace platform {

// Replaces `file` with exactly `bytes`. The new file keeps the old one's permission bits, or is made
// read-only for everyone when `readOnly`. False (with the reason) when it could not be written; the
// old file is then untouched.
bool ReplaceFile(const std::string& file, const std::string& bytes, bool readOnly, std::string* error = nullptr);

// Renames `file` to "<file>.<tag>-<unix seconds>" (then "-2", "-3", ... when taken), never over an
// existing file. The new name, or "" (with the reason) when it could not be moved.
std::string MoveAside(const std::string& file, const std::string& tag, std::string* error = nullptr);

// Marks a point where a crash must leave every stored file readable: after a store commit and around
// each file replacement. Test aid: with CONVOY_END_AFTER_WRITE=k in the environment the k-th such
// point ends the process at once, without unwinding, as a power cut or a kill would.
void CrashPoint(const std::string& what);
// The exit status of a process ended by CrashPoint.
constexpr int kEndedAtCrashPoint = 86;

}  // namespace platform
