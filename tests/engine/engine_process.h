// A child process driven through pipes: the engine as a GUI sees it. Every read has a timeout,
// so a hanging engine fails its test instead of hanging the run. Header-only, so that the
// test programs of several folders can share it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

struct EngineProcess {
    int pid = -1;
    int toChild = -1;     // the child's standard input
    int fromChild = -1;   // the child's standard output
    std::string pending;  // read but not yet returned
    bool eof = false;
    int status = -1;  // exit status once reaped

    // Starts the program in `workingDirectory` (empty: the current one).
    explicit EngineProcess(const std::string& program, const std::string& workingDirectory = "") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
        signal(SIGPIPE, SIG_IGN);  // a dead child must fail the test, not kill it
    }

    ~EngineProcess() {
        kill();
        if (toChild >= 0) close(toChild);
        if (fromChild >= 0) close(fromChild);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& line) { sendRaw(line + "\n"); }
    void sendRaw(const std::string& bytes) {
        size_t done = 0;
        while (toChild >= 0 && done < bytes.size()) {
            ssize_t n = write(toChild, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    void closeInput() {
        if (toChild >= 0) close(toChild);
        toChild = -1;
    }

    // Reads what is available within the time left; false when nothing came.
    bool fill(int timeoutMs) {
        if (eof || fromChild < 0) return false;
        pollfd fd{fromChild, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(fromChild, buffer, sizeof buffer);
        if (n <= 0) {
            eof = true;
            return false;
        }
        pending.append(buffer, size_t(n));
        return true;
    }

    // Next line without its line feed; false on timeout or end of output.
    bool readLine(std::string& line, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            if (!fill(int(left)) && eof) return false;
        }
    }

    // Lines up to and including the first that starts with `prefix`; the last element does
    // not start with it when the time ran out.
    std::vector<std::string> readUntil(const std::string& prefix, int timeoutMs = 10000) {
        std::vector<std::string> lines;
        std::string line;
        while (readLine(line, timeoutMs)) {
            lines.push_back(line);
            if (line.compare(0, prefix.size(), prefix) == 0) break;
        }
        return lines;
    }

    // Every complete line that arrives within the time.
    std::vector<std::string> drain(int timeoutMs) {
        std::vector<std::string> lines;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0 || !readLine(line, int(left))) break;
            lines.push_back(line);
        }
        return lines;
    }

    // Raw bytes (for output without line feeds) until `marker` has arrived or time is up.
    std::string readRawUntil(const std::string& marker, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pending.find(marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) break;
            if (!fill(int(left)) && eof) break;
        }
        std::string all;
        all.swap(pending);
        return all;
    }

    // Waits for the child to end: its exit status, 128 + signal, or -1 on timeout.
    int waitExit(int timeoutMs = 10000) {
        if (pid <= 0) return status;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int raw = 0;
            pid_t r = waitpid(pid, &raw, WNOHANG);
            if (r == pid) {
                pid = -1;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int raw = 0;
        waitpid(pid, &raw, 0);
        pid = -1;
    }
};

inline std::string enginePath() { return DRELVA_ENGINE_PATH; }
// The POPCNT build lies beside the generic one.
inline std::string popcntEnginePath() { return std::string(DRELVA_ENGINE_PATH) + "-popcnt"; }
