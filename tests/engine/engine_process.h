// A child process driven through pipes: the engine as a GUI sees it. Every read has a timeout,
// so a hanging engine fails its test instead of hanging the run. Header-only, so that the
// test programs of several folders can share it.
#pragma once
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support.h"

struct EngineProcess {
    ChildProcess child;
    long long pid = -1;   // the child's process id while it runs
    std::string pending;  // read but not yet returned
    bool eof = false;
    int status = -1;  // exit status once reaped

    // Starts the program in `workingDirectory` (empty: the current one).
    explicit EngineProcess(const std::string& program, const std::string& workingDirectory = "",
                           const std::vector<std::string>& arguments = {}) {
        if (child.start(program, arguments, workingDirectory)) pid = child.id;
    }

    ~EngineProcess() { kill(); }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& line) { sendRaw(line + "\n"); }
    void sendRaw(const std::string& bytes) { child.write(bytes); }
    void closeInput() { child.closeInput(); }

    // Reads what is available within the time left; false when nothing came.
    bool fill(int timeoutMs) {
        if (eof) return false;
        const int got = child.read(pending, timeoutMs);
        if (got == 0) eof = true;
        return got > 0;
    }

    // Next line without its line feed; false on timeout or end of output.
    bool readLine(std::string& line, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // A Windows program's standard output ends its lines with CR LF.
                if (!line.empty() && line.back() == '\r') line.pop_back();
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
        const int exit = child.waitExit(timeoutMs);
        if (exit < 0) return -1;
        pid = -1;
        return status = exit;
    }

    void kill() {
        if (pid <= 0) return;
        child.kill();
        pid = -1;
    }
};

inline std::string enginePath() { return DRELVA_ENGINE_PATH; }
#ifdef DRELVA_POPCNT_ENGINE_PATH
inline std::string popcntEnginePath() { return DRELVA_POPCNT_ENGINE_PATH; }
#endif
// Every engine the build makes: the generic one, and the POPCNT one on x86.
inline std::vector<std::string> engineBuilds() {
#ifdef DRELVA_POPCNT_ENGINE_PATH
    return {DRELVA_ENGINE_PATH, DRELVA_POPCNT_ENGINE_PATH};
#else
    return {DRELVA_ENGINE_PATH};
#endif
}
