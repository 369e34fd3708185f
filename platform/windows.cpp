// The platform layer on Windows.
#ifdef _WIN32
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// The system's text for an error code, without the line end it comes with.
std::string errorText(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(code) : result;
}

}  // namespace

size_t systemPageSize() {
    static const size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return size_t(info.dwPageSize);
    }();
    return size;
}

void* mapPages(size_t bytes) {
    // Committed pages cost nothing until touched, and read as zero.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapPages(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

bool dropPages(void* begin, size_t bytes) {
    // Decommitted pages read as zero once committed again. Large pages cannot be decommitted;
    // the caller then writes the zeros.
    if (!VirtualFree(begin, bytes, MEM_DECOMMIT)) return false;
    return VirtualAlloc(begin, bytes, MEM_COMMIT, PAGE_READWRITE) == begin;
}

namespace {

// Large pages are locked in memory, so Windows gives them only to a process whose user holds
// the "Lock pages in memory" right, and only once the process has switched it on.
bool largePagesAllowed() {
    static const bool allowed = [] {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool enabled = false;
        if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege",
                                  &privileges.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
            enabled = GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
        CloseHandle(token);
        return enabled;
    }();
    return allowed;
}

}  // namespace

void* mapAlignedPages(size_t bytes, size_t alignment) {
    const size_t large = GetLargePageMinimum();
    if (large && large <= alignment && alignment % large == 0 && largePagesAllowed()) {
        void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                                   PAGE_READWRITE);
        if (block && uintptr_t(block) % alignment == 0) return block;
        if (block) VirtualFree(block, 0, MEM_RELEASE);
        // Refused (memory too fragmented for large pages, say): ordinary pages serve as well.
    }
    // A reservation cannot be trimmed here: find an aligned address inside a larger one, give
    // that back and take the aligned part. Another thread may take the address in between,
    // so try a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* probe = VirtualAlloc(nullptr, bytes + alignment, MEM_RESERVE, PAGE_NOACCESS);
        if (!probe) return nullptr;
        const uintptr_t aligned = (uintptr_t(probe) + alignment - 1) & ~uintptr_t(alignment - 1);
        VirtualFree(probe, 0, MEM_RELEASE);
        void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes,
                                   MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block) return block;
    }
    return nullptr;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return directory + PATH_SEPARATOR + name;
}

FileHandle openReadable(const std::string& path, bool& missing) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                  code == ERROR_INVALID_NAME;
        return NO_FILE;
    }
    LARGE_INTEGER size;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0)
        return FileHandle(file);
    CloseHandle(file);
    missing = false;
    return NO_FILE;
}

void closeFile(FileHandle file) {
    if (file != NO_FILE) CloseHandle(HANDLE(file));
}

const char* const VIEW_CALL = "MapViewOfFile()";

MapStatus mapWholeFile(FileHandle file, FileView& view, unsigned long& error) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(HANDLE(file), &size) || size.QuadPart <= 0) {
        error = ERROR_FILE_INVALID;  // emptied since it was opened
        return MapStatus::NoMapping;
    }
    HANDLE mapping = CreateFileMappingA(HANDLE(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        error = GetLastError();
        return MapStatus::NoMapping;
    }
    void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    error = GetLastError();
    // The view keeps the mapping alive; its handle is not needed any more.
    CloseHandle(mapping);
    if (!data) return MapStatus::NoView;
    view.data = static_cast<const uint8_t*>(data);
    view.size = size_t(size.QuadPart);
    return MapStatus::Mapped;
}

bool unmapView(const FileView& view, int& error) {
    if (UnmapViewOfFile(view.data)) return true;
    error = int(GetLastError());
    return false;
}

bool makeNamedPipe(const std::string&) { return false; }

std::FILE* createUniqueFile(const std::string& prefix, std::string& path, std::string& error) {
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::mt19937 random(device() ^ GetCurrentProcessId() ^ GetTickCount());
    path.clear();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += Letters[random() % (sizeof Letters - 1)];
        int fd = -1;
        // Binary, so that the file holds exactly the bytes written, the same as on other systems.
        const errno_t code = _sopen_s(&fd, name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (code == EEXIST) continue;
        if (code != 0) {
            error = std::strerror(code);
            return nullptr;
        }
        path = name;
        std::FILE* file = _fdopen(fd, "wb");
        if (!file) {
            error = std::strerror(errno);
            _close(fd);
            std::remove(path.c_str());
        }
        return file;
    }
    error = std::strerror(EEXIST);
    return nullptr;
}

bool syncAndClose(std::FILE* file, std::string& error) {
    bool written = !std::ferror(file);
    written = std::fflush(file) == 0 && written;
    // The data reaches the disk before the new name does.
    const HANDLE handle = HANDLE(_get_osfhandle(_fileno(file)));
    const bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    const DWORD flushError = GetLastError();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        error = std::strerror(errno);
        return false;
    }
    if (!flushed) {
        error = errorText(flushError);
        return false;
    }
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
    // Unlike rename, MoveFileEx may replace an existing file; it returns once the move is on
    // the disk.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = errorText(GetLastError());
    return false;
}

namespace {

void (*stopHandler)() = nullptr;
std::atomic<bool> stopRequested{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second request goes on to the default handler, which ends the process.
    if (stopRequested.exchange(true)) return FALSE;
    stopHandler();
    return TRUE;
}

}  // namespace

void onConsoleStop(void (*handler)()) {
    stopHandler = handler;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
#endif
