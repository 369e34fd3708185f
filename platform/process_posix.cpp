// Child processes on Linux and other POSIX systems.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/process.h"

const char* const NULL_DEVICE = "/dev/null";

std::string shellQuote(const std::string& word) {
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'. An empty word still yields a pair
    // of quotes, one empty argument.
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string shellInDirectory(const std::string& directory) {
    return "cd " + shellQuote(directory) + " && ";
}

namespace {

// Decodes what waitpid stores: exit code 3 gives 3, death by signal 9 gives 137.
int exitStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

}  // namespace

int runShell(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // The output is drained to its end first, since a command blocked on a full pipe would never
    // finish and pclose waits for it.
    const int raw = pclose(pipe);
    return raw == -1 || !WIFEXITED(raw) ? -1 : WEXITSTATUS(raw);
}

int captureStandardOutput() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    if (dup2(ends[1], STDOUT_FILENO) < 0) return -1;
    return ends[0];
}

long readCaptured(int readEnd, char* buffer, size_t size) {
    return long(::read(readEnd, buffer, size));
}

ChildProcess::~ChildProcess() {
    // Output stays open until here, so what a child wrote before it ended can still be read after
    // waitExit or kill.
    kill();
    closeInput();
    if (output >= 0) close(int(output));
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, bool) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // The pointers refer to the caller's strings, which outlive their use; execv needs the closing
    // null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Once copied to 0 and 1 the originals must go: a child still holding in[1] would never
        // see the end of its own input.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // If the parent kept out[1], read would never meet the end of the output.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    id = process = pid;
    input = in[1];
    output = out[0];
    signal(SIGPIPE, SIG_IGN);  // a dead child must fail the caller's write, not end it
    return true;
}

bool ChildProcess::write(const std::string& bytes) {
    // A pipe may take only part of the bytes, so the loop goes on from where the last write
    // stopped.
    size_t done = 0;
    while (input >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(int(input), bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return input >= 0;
}

void ChildProcess::closeInput() {
    if (input >= 0) close(int(input));
    input = -1;
}

int ChildProcess::read(std::string& out, int timeoutMs) {
    if (output < 0) return 0;
    pollfd fd{int(output), POLLIN, 0};
    // A closed pipe also wakes poll, and the read below then returns 0, the end of output.
    if (poll(&fd, 1, timeoutMs) <= 0) return -1;
    char buffer[65536];
    const ssize_t n = ::read(int(output), buffer, sizeof buffer);
    if (n <= 0) return 0;
    out.append(buffer, size_t(n));
    return 1;
}

// Polls every 5 ms and checks at least once, even with a timeout of 0. Collecting the child clears
// process, so later calls return the stored status and never wait on a number the system may have
// reused.
int ChildProcess::waitExit(int timeoutMs) {
    if (process <= 0) return status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int raw = 0;
        if (waitpid(pid_t(process), &raw, WNOHANG) == pid_t(process)) {
            process = id = -1;
            status = exitStatus(raw);
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::interrupt() { return process > 0 && ::kill(pid_t(process), SIGINT) == 0; }

void ChildProcess::kill() {
    if (process <= 0) return;
    ::kill(pid_t(process), SIGKILL);
    // The blocking wait collects the child, which would otherwise remain as a zombie. One that had
    // already ended keeps its own exit status.
    int raw = 0;
    waitpid(pid_t(process), &raw, 0);
    status = exitStatus(raw);
    process = id = -1;
}
#endif
