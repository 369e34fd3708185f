// Files as the operating system sees them: read-only whole-file views for the tablebases, and
// the steps that commit a new output file in one piece.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The separator between a directory and a name within it.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// The path of `name` in `directory`.
std::string joinPath(const std::string& directory, const std::string& name);

// An open file; NO_FILE when there is none.
using FileHandle = intptr_t;
constexpr FileHandle NO_FILE = -1;

// Opens an existing regular file that is not empty for reading, shared with other readers.
// NO_FILE when it cannot; `missing` then tells whether nothing carries the name (rather than
// something unusable: an empty file, a directory, a pipe, a file that cannot be read).
FileHandle openReadable(const std::string& path, bool& missing);
void closeFile(FileHandle file);

// A read-only view of a whole file.
struct FileView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// How mapping a file ended, and what the system call that refused (if any) is called.
enum class MapStatus { Mapped, NoMapping, NoView };
// The name of the call that makes the view, as failure messages give it.
extern const char* const VIEW_CALL;

// Maps the whole open file read-only; on failure the system's error code is in `error`. The
// file may be closed afterwards, the view stays.
MapStatus mapWholeFile(FileHandle file, FileView& view, unsigned long& error);
// Unmaps a view; false with the system's error code when the system refuses.
bool unmapView(const FileView& view, int& error);

// Makes a named pipe (a FIFO) at `path`; false where the system has none in its file system
// (Windows) or refuses.
bool makeNamedPipe(const std::string& path);

// Creates a new file for binary writing whose name is `prefix` followed by a suffix no other
// file has, and returns it with its full name in `path`; nullptr when it cannot, with the
// reason in `error`.
std::FILE* createUniqueFile(const std::string& prefix, std::string& path, std::string& error);
// Flushes, forces to the disk and closes; false, with the reason, when any step failed.
bool syncAndClose(std::FILE* file, std::string& error);
// Renames `from` to `to`, replacing a file of that name in one step, and gives the new file the
// permissions a newly created file would have; false, with the reason, when it cannot.
bool replaceFile(const std::string& from, const std::string& to, std::string& error);
