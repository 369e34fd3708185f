// What a GUI, a file or a user sends must never end or hang the engine: unusable table files,
// a second go during a search, memory that cannot be had, numbers far out of range.
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

struct Engine : EngineProcess {
    explicit Engine(const std::string& program = enginePath()) : EngineProcess(program) {
        std::string banner;
        bannerRead = readLine(banner) && banner == "Drelva 2.3.1 by Halvmark";
    }
    bool bannerRead = false;

    // Sends isready and returns what came before readyok.
    Lines sync() {
        send("isready");
        Lines lines = readUntil("readyok");
        if (lines.empty() || lines.back() != "readyok") return {"<no readyok>"};
        lines.pop_back();
        return lines;
    }
};

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

TEST(Robustness, UnusableTableFileDuringAMultiThreadedSearch) {
    // A 0-byte KQvK.rtbw beside the real KQvK.rtbz used to end the process from the search
    // thread that probed it first, while the other threads still probed the transposition
    // table (a crash at exit). Now the file is refused when the path is set; and a file that
    // is emptied after that is refused when first probed, and the search goes on.
    const std::string tables = tableDirectory();
    if (tables.empty()) GTEST_SKIP() << "reference tables syzygy/ not found (../shared is absent)";
    for (bool emptiedLater : {false, true}) {
        SCOPED_TRACE(emptiedLater ? "emptied after registration" : "empty from the start");
        TempDir dir;
        copyFile(tables + "/KQvK.rtbz", dir.file("KQvK.rtbz"));
        if (emptiedLater)
            copyFile(tables + "/KQvK.rtbw", dir.file("KQvK.rtbw"));
        else
            std::ofstream(dir.file("KQvK.rtbw"));
        Engine engine;
        ASSERT_TRUE(engine.bannerRead);
        engine.send("setoption name Threads value 8");
        engine.send("setoption name SyzygyPath value " + dir.path);
        EXPECT_EQ(engine.sync(),
                  Lines{emptiedLater ? "Found 1 tablebases." : "Found 0 tablebases."});
        if (emptiedLater) std::ofstream(dir.file("KQvK.rtbw"), std::ios::trunc);
        engine.send("position fen 8/8/8/4k3/8/3r4/8/2QK4 w - - 0 1");
        engine.send("go infinite");
        ASSERT_FALSE(engine.readUntil("info depth 8").empty());
        engine.send("stop");
        Lines lines = engine.readUntil("bestmove");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

TEST(Robustness, SecondGoNeverKeepsTheProcessAlive) {
    // printf 'go infinite\ngo depth 1\n' | drelva used to search on after its input closed:
    // the second go waited for the first search, which waited for a stop that never came.
    for (const char* end : {"", "quit\n"}) {
        SCOPED_TRACE(*end ? "quit" : "end of input");
        Engine engine;
        ASSERT_TRUE(engine.bannerRead);
        engine.sendRaw(std::string("setoption name Threads value 2\ngo infinite\ngo depth 1\n") +
                       end);
        engine.closeInput();
        EXPECT_EQ(engine.waitExit(), 0);
    }
}

TEST(Robustness, NumbersFarOutOfRangeSearchNormally) {
    // Once undefined behaviour (found by the sanitizers): the skill rule multiplied the
    // saturated level, and the clock budget converted 5.4e9 to 32 bits.
    Engine engine;
    ASSERT_TRUE(engine.bannerRead);
    engine.send("setoption name Skill Level value -99999999999");
    engine.send("position startpos");
    engine.send("go depth 3");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
    engine.send("setoption name Skill Level value 20");
    for (const char* clock : {"4294967295", "-1"}) {
        engine.send(std::string("go wtime ") + clock + " btime 0 winc 2000000000 movestogo 2");
        ASSERT_FALSE(engine.readUntil("info depth 2").empty()) << clock;
        engine.send("stop");
        lines = engine.readUntil("bestmove");
        ASSERT_FALSE(lines.empty()) << clock;
        EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
    }
}

#if defined(_WIN32)
#define DRELVA_NO_LIMIT \
    "the limited machine needs a POSIX shell's ulimit -v, and /proc to count threads"
#elif defined(DRELVA_TEST_EMULATED)
#define DRELVA_NO_LIMIT "under qemu the address-space limit and the thread count are the emulator's"
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRELVA_NO_LIMIT "the sanitizers reserve more address space than the limit allows"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DRELVA_NO_LIMIT "the sanitizers reserve more address space than the limit allows"
#endif
#endif

// A machine too small for the request, made by a 3 GB limit on the address space: 1024
// threads need about 19 GB of it.
struct LimitedEngine {
    TempDir dir;
    std::string script = dir.file("limited");
    LimitedEngine() {
        std::ofstream(script) << "#!/bin/sh\nulimit -v 3000000\nexec " << enginePath() << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
};

// Threads of the process: the command loop, the main search thread and the workers.
[[maybe_unused]] int threadCount(const Engine& engine) {
    std::ifstream status("/proc/" + std::to_string(engine.pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (startsWith(line, "Threads:")) return std::atoi(line.c_str() + 8);
    return -1;
}

TEST(Robustness, ThreadsThatCannotBeHadKeepThePreviousCount) {
#ifdef DRELVA_NO_LIMIT
    GTEST_SKIP() << DRELVA_NO_LIMIT;
#else
    // The engine says so and goes on with 3.
    LimitedEngine limited;
    Engine engine(limited.script);
    ASSERT_TRUE(engine.bannerRead);
    engine.send("setoption name Threads value 3");
    EXPECT_EQ(engine.sync(), Lines{});
    engine.send("setoption name Threads value 1024");
    EXPECT_EQ(engine.sync(), Lines{"Unable to start 1024 threads: out of memory or threads; "
                                   "Threads stays 3"});
    EXPECT_EQ(threadCount(engine), 4);
    engine.send("position startpos");
    engine.send("go depth 6");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(threadCount(engine), 4);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
#endif
}

TEST(Robustness, AsManyThreadsAsCanBeHadLeaveTheEngineWorking) {
#ifdef DRELVA_NO_LIMIT
    GTEST_SKIP() << DRELVA_NO_LIMIT;
#else
    // Once the workers have taken nearly all the system allows, clearing the table (which
    // starts one short-lived thread per search thread) and the first search must still work:
    // they once ended the process on a thread that could not be started.
    LimitedEngine limited;
    Engine engine(limited.script);
    ASSERT_TRUE(engine.bannerRead);
    // The largest count that can be had, each try starting from one thread.
    auto threadsCanBeHad = [&engine](int n) {
        engine.send("setoption name Threads value " + std::to_string(n));
        const bool had = engine.sync().empty();
        engine.send("setoption name Threads value 1");
        return had;
    };
    int low = 1, high = 1024;
    ASSERT_FALSE(threadsCanBeHad(high));
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (threadsCanBeHad(middle) ? low : high) = middle;
    }
    ASSERT_GE(low, 8) << "the limit leaves too little room to test";
    engine.send("setoption name Threads value " + std::to_string(low));
    for (const char* clearing :
         {"ucinewgame", "setoption name Clear Hash", "setoption name Hash value 16"})
        engine.send(clearing);
    EXPECT_EQ(engine.sync(), Lines{});
    EXPECT_EQ(threadCount(engine), low + 1);
    engine.send("position startpos moves e2e4");
    engine.send("go depth 6");
    Lines lines = engine.readUntil("bestmove");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
#endif
}

}  // namespace
