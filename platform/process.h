// Other programs started from this one, as the test programs start the engine and the tools:
// a command line through the system's shell, or a child process driven through pipes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The system's null device, for redirections in a shell command line.
extern const char* const NULL_DEVICE;
// `word` quoted so that the shell passes it on as one argument, unchanged.
std::string shellQuote(const std::string& word);
// The start of a shell command line that runs the rest of it in `directory` ("cd DIR && ").
std::string shellInDirectory(const std::string& directory);
// Runs a command line through the shell (sh on POSIX systems, cmd on Windows), collecting its
// standard output in `output`; its exit status, or -1 when it could not run or did not end
// by itself.
int runShell(const std::string& command, std::string& output);

// Sends this process's standard output from now on into a pipe, and returns the pipe's reading
// end; -1 when it cannot. readCaptured reads from that end: the bytes read, 0 once the pipe is
// closed, -1 on failure.
int captureStandardOutput();
long readCaptured(int readEnd, char* buffer, size_t size);

// A child process whose standard input and output are pipes held by this process; its
// standard error is this process's.
struct ChildProcess {
    long long id = -1;  // the process id while it runs, -1 when it is not running
    ChildProcess() = default;
    ~ChildProcess();  // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments` in `workingDirectory` (empty: this process's). False
    // when it cannot be started. A child that is to receive interrupt() must be started with
    // `stoppable` set.
    bool start(const std::string& program, const std::vector<std::string>& arguments = {},
               const std::string& workingDirectory = "", bool stoppable = false);
    // Writes all of `bytes` to the child's input; false once the child no longer reads.
    bool write(const std::string& bytes);
    // Closes the child's input: it reads end of file.
    void closeInput();
    // Reads what is available within `timeoutMs`, appending it to `out`: 1 when something
    // came, 0 at the end of its output, -1 when the time ran out.
    int read(std::string& out, int timeoutMs);
    // Waits for the child to end: its exit status (128 + signal when a signal ended it), or -1
    // when it still runs after `timeoutMs`.
    int waitExit(int timeoutMs);
    // The console's stop request (Ctrl-C), as a user at the console sends it; false when it
    // cannot be sent.
    bool interrupt();
    // Ends the child at once and waits for it.
    void kill();
    // The exit status once the child has ended, else -1.
    int status = -1;

    // What the system keeps for the process and the pipes.
    long long process = -1, input = -1, output = -1;
};
