// Replacing the whole content of a file so that its readers see either the
// old content or the new, never a part of it, and so that what the path
// names (a FIFO, a device, a link, a file with several names) stays what it
// is.  Internal to the tree: linked statically, never installed.
//
// How a path is written is decided when the replacement is opened, before a
// byte is written:
//
//   a new name, or a regular file with one name
//       a new file in its folder, put in its place at commit: the old file's
//       permission bits and, where the process may set them, its owner and
//       group are kept; a new name gets 0666 less the umask
//   a regular file with several names (hard links)
//       written into that file, so that every name sees the new content; the
//       bytes wait in a new file in its folder and are copied in at commit
//   a regular file in a folder where no new file may be made
//       written into the file itself, truncated at the first write
//   a FIFO or a device
//       written through
//   a symbolic link
//       followed to the name it leads to, which is then written as above;
//       the link stays a link, also when that name does not exist yet
//   a folder, a file the process may not write, a missing folder
//       refused at once
//
// The new file has no name until the commit where the file system allows
// (O_TMPFILE, linked in through /proc at commit; over an existing file it is
// linked at a new name and renamed over it), so that a process killed before
// its commit, even by SIGKILL, leaves nothing behind.  Elsewhere, or when
// asked (ReplacementOptions::named), it is named after the target, with a
// full stop in front, the process and the machine:
// ".scene.png.partial-4711-0a1b2c3d-k3x9q0aa"; every replacement that makes
// a new file in a folder removes such files there whose process is gone
// (of this machine and this user only, regular files of one name).
//
// A commit flushes the file to disk (and, after a rename, the folder), so
// that the new content outlives a crash.  Abandoning, or destroying the
// object without committing, removes the new file and leaves the old one as
// it was; only a file written into itself (a folder that allows no new file)
// or through (a FIFO, a device) has already received what was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace files {

// Why an operation on a file failed: the path the caller named and the
// system's reason.
struct FileError {
    std::string path;
    std::error_code reason;

    explicit operator bool() const noexcept { return static_cast<bool>(reason); }
    // "PATH: reason", for example "out/x.csv: Permission denied".
    std::string message() const;
};

// How a replacement reaches its file.
enum class ReplacementMethod {
    Rename,  // a new file renamed over the target (a regular file or a new name)
    CopyIn,  // staged in a new file, copied into the target at commit (several names)
    InPlace, // written into the target (a folder that allows no new file)
    Through, // written through to a FIFO or a device
};

struct ReplacementOptions {
    // A FIFO without a reader: wait for one (as a shell's redirection does)
    // or fail at once with "No such device or address".
    bool waitForReader = false;
    // The new file has a name (temporaryPath()) from the start, for a
    // library that opens files by name only.
    bool named = false;
};

class FileReplacement {
public:
    // Decides how path is written and opens what is written to.  Never
    // throws for a file that cannot be written: failed() is then true and
    // error() says why, and every further call does nothing.
    explicit FileReplacement(const std::string& path, ReplacementOptions options = {});
    // Abandons the replacement unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool failed() const noexcept { return static_cast<bool>(error_); }
    // The first failure; an empty reason while there is none.
    const FileError& error() const noexcept { return error_; }
    ReplacementMethod method() const noexcept { return method_; }
    // The name of the new file that holds the bytes until the commit, empty
    // when there is none (InPlace, Through) or it has no name.  A process
    // that must stop at once (a signal) removes it to leave nothing behind.
    const std::string& temporaryPath() const noexcept { return temporary_; }

    // Appends bytes to the new content; false when this or an earlier step
    // failed.  A writer of many small pieces buffers them first: each call
    // writes to the file.
    bool write(std::string_view bytes);
    // Makes the new content the file's: flushes it to disk and renames or
    // copies it into place.  False when this or an earlier step failed, and
    // the replacement is then abandoned.
    bool commit();
    // Removes the new file, if any, and closes everything; the old file stays
    // as it was (see InPlace and Through above).  Nothing after it takes effect.
    void abandon() noexcept;

private:
    void open(const std::string& path, ReplacementOptions options);
    void openThrough(ReplacementOptions options);
    bool fail(int reason);
    bool finish();

    std::string path_;      // as the caller named it, for errors
    std::string target_;    // the name that is written: path_ with its links followed
    std::string temporary_; // the new file beside target_, if it has a name
    int fd_ = -1;           // where write() puts the bytes
    int targetFd_ = -1;     // CopyIn: the target, open for the copy
    ReplacementMethod method_ = ReplacementMethod::Rename;
    std::uint64_t written_ = 0;      // bytes written so far
    std::uint64_t handedToDisk_ = 0; // of them, those whose write-back has started
    bool truncated_ = false;         // InPlace: the old content is gone
    bool done_ = false;              // committed or abandoned
    FileError error_;
};

// Whether writing output would replace the content of input, a regular file
// (given by its path, or open as a descriptor): output, its links followed,
// names the same file (the same device and inode), under this name or
// another (a link, another of its names, "./x" for "x").  False for an
// output that does not exist yet, and for FIFOs, terminals and devices,
// which may be read and written at once.
bool wouldReplace(const std::string& output, const std::string& input);
bool wouldReplace(const std::string& output, int input);

// Whether replacements of a and b would write one file: both lead, their
// links followed, to the same file, or to the same name in the same folder
// where that name is not taken yet.
bool sameDestination(const std::string& a, const std::string& b);

// Makes bytes the whole content of the file at path, as a FileReplacement
// written once and committed; an empty reason on success.
FileError replaceFile(const std::string& path, std::string_view bytes,
                      ReplacementOptions options = {});

} // namespace files
