// Child processes on Windows.
#ifdef _WIN32
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/process.h"

const char* const NULL_DEVICE = "NUL";

std::string shellQuote(const std::string& word) {
    // cmd takes everything between double quotes as one word; a double quote itself cannot
    // be quoted, and no path or argument of the tests holds one.
    return "\"" + word + "\"";
}

// cmd's cd changes the drive too only with /d.
std::string shellInDirectory(const std::string& directory) {
    return "cd /d " + shellQuote(directory) + " && ";
}

int runShell(const std::string& command, std::string& output) {
    // cmd /c drops the first and the last double quote of a line that starts with one:
    // one more pair around the whole line keeps the words' quotes.
    FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rt");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // Text mode: the CR LF line ends of Windows programs arrive as line feeds.
    return _pclose(pipe);
}

int captureStandardOutput() {
    int ends[2];
    if (_pipe(ends, 1 << 16, _O_BINARY) != 0) return -1;
    if (_dup2(ends[1], 1) != 0) return -1;
    return ends[0];
}

long readCaptured(int readEnd, char* buffer, size_t size) {
    return long(_read(readEnd, buffer, unsigned(size)));
}

namespace {

// One argument as the C runtime's parser of a command line reads it back.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// Console control events reach the processes attached to one console. A program started
// without a real one (a test under wine has none) makes a console of its own, keeping its
// standard handles; it ignores Ctrl-C itself, so that the event it sends stops the child only.
BOOL WINAPI ignoreInterrupt(DWORD event) { return event == CTRL_C_EVENT; }

bool ownConsole() {
    static const bool owned = [] {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                     err = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        const bool made = AllocConsole();
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
        return made && SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
    }();
    return owned;
}

}  // namespace

ChildProcess::~ChildProcess() {
    kill();
    closeInput();
    if (output != -1) CloseHandle(HANDLE(output));
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, bool stoppable) {
    if (stoppable && !ownConsole()) return false;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn, toChild, fromChild, childOut;
    if (!CreatePipe(&childIn, &toChild, &inherit, 0)) return false;
    if (!CreatePipe(&fromChild, &childOut, &inherit, 0)) {
        CloseHandle(childIn);
        CloseHandle(toChild);
        return false;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoteArgument(program);
    for (const std::string& argument : arguments)
        commandLine += " " + quoteArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessA(
        program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        CloseHandle(toChild);
        CloseHandle(fromChild);
        return false;
    }
    CloseHandle(info.hThread);
    process = (long long)(intptr_t)info.hProcess;
    id = info.dwProcessId;
    input = (long long)(intptr_t)toChild;
    output = (long long)(intptr_t)fromChild;
    return true;
}

bool ChildProcess::write(const std::string& bytes) {
    size_t done = 0;
    while (input != -1 && done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(HANDLE(input), bytes.data() + done, DWORD(bytes.size() - done), &n,
                       nullptr) ||
            n == 0)
            return false;
        done += n;
    }
    return input != -1;
}

void ChildProcess::closeInput() {
    if (input != -1) CloseHandle(HANDLE(input));
    input = -1;
}

int ChildProcess::read(std::string& out, int timeoutMs) {
    if (output == -1) return 0;
    // An anonymous pipe cannot be waited on: look into it until something is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(HANDLE(output), nullptr, 0, nullptr, &available, nullptr))
            return 0;  // the child's end is closed
        if (available > 0) {
            char buffer[65536];
            DWORD n = 0;
            const DWORD want = available < sizeof buffer ? available : DWORD(sizeof buffer);
            if (!ReadFile(HANDLE(output), buffer, want, &n, nullptr) || n == 0) return 0;
            out.append(buffer, n);
            return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int ChildProcess::waitExit(int timeoutMs) {
    if (process == -1) return status;
    if (WaitForSingleObject(HANDLE(process), DWORD(timeoutMs < 0 ? 0 : timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(HANDLE(process), &code);
    CloseHandle(HANDLE(process));
    process = id = -1;
    status = int(code);
    return status;
}

bool ChildProcess::interrupt() {
    // Ctrl-C goes to every process of the console: the children and this one, which ignores it.
    return process != -1 && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

void ChildProcess::kill() {
    if (process == -1) return;
    TerminateProcess(HANDLE(process), 128 + 9);  // the status a POSIX kill leaves
    WaitForSingleObject(HANDLE(process), INFINITE);
    waitExit(0);
}
#endif
