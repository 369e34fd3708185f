// GUIs on Windows end their lines with CR LF: every command reads as it does with a line feed
// alone, down to the last token (an option's value, a move, a clock).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/parsing.h"
#include "tests/engine/engine_process.h"
#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

const char* const CommandLines[] = {
    "uci",
    "isready",
    "ucinewgame",
    "setoption name Hash value 16",
    "setoption name UCI_Chess960 value true",
    "setoption name SyzygyPath value C:\\Syzygy;D:\\more tables",
    "setoption name SyzygyPath value <empty>",
    "position startpos",
    "position startpos moves e2e4 e7e5 g1f3",
    "position fen 8/8/QK6/8/8/2k5/7r/8 w - - 0 1",
    "position fen 8/8/QK6/8/8/2k5/7r/8 w - - 0 1 moves a6a3",
    "go wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 40",
    "go depth 5",
    "go nodes 3000",
    "go movetime 100",
    "go infinite",
    "go ponder wtime 1000 btime 1000",
    "go searchmoves e2e4 d2d4",
    "stop",
    "ponderhit",
    "eval",
    "tune",
    "quit",
    "",
};

TEST(LineEnds, EveryCommandReadsTheSameWithACarriageReturn) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* text : CommandLines) {
        const std::string line = text;
        SCOPED_TRACE(line);
        // The same line with CR LF, with LF, and last in the input with CR and no LF.
        const std::string file = dir.file("input");
        std::ofstream(file, std::ios::binary) << line << "\r\n" << line << "\n" << line << "\r";
        std::FILE* in = std::fopen(file.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        for (const char* ending : {"CR LF", "LF", "CR at the end"}) {
            std::string read;
            ASSERT_TRUE(readLine(in, read)) << ending;
            EXPECT_EQ(read, line) << ending;
            EXPECT_EQ(recognizeCommand(read), recognizeCommand(line)) << ending;
            EXPECT_EQ(tokenize(read, " "), tokenize(line, " ")) << ending;
        }
        std::string rest;
        EXPECT_FALSE(readLine(in, rest));
        std::fclose(in);
    }
}

// The engine's whole answer to a session, with the clock readings (time, nps), which differ
// from run to run, taken out.
Lines session(const std::string& lineEnd, const std::string& tables) {
    EngineProcess engine(enginePath());
    Lines lines;
    std::string banner;
    if (!engine.readLine(banner)) return {"<no banner>"};
    auto send = [&](const std::string& line) { engine.sendRaw(line + lineEnd); };
    auto collect = [&](const std::string& prefix) {
        for (std::string& line : engine.readUntil(prefix))
            lines.push_back(std::regex_replace(line, std::regex(" (time|nps) \\d+"), ""));
    };
    send("uci");
    collect("uciok");
    send("setoption name Hash value 8");
    send("setoption name SyzygyPath value " + tables);
    send("isready");
    collect("readyok");
    for (const char* position : {"position fen 8/8/QK6/8/8/2k5/7r/8 w - - 0 1",
                                 "position startpos moves e2e4 e7e5 g1f3 b8c6"}) {
        send("ucinewgame");
        send(position);
        send("go depth 6");
        collect("bestmove");
    }
    send("quit");
    lines.push_back("exit " + std::to_string(engine.waitExit()));
    return lines;
}

TEST(LineEnds, ASessionAnswersTheSameWithCrLf) {
    // With the reference tables where they are there: the path is the line's last token.
    const std::string tables = tableDirectory();
    const Lines plain = session("\n", tables.empty() ? "<empty>" : tables);
    ASSERT_GT(plain.size(), 20u);
    EXPECT_EQ(plain.back(), "exit 0");
    if (!tables.empty()) {
        EXPECT_NE(std::find(plain.begin(), plain.end(), "Found 51 tablebases."), plain.end());
    }
    EXPECT_EQ(session("\r\n", tables.empty() ? "<empty>" : tables), plain);
}

}  // namespace
