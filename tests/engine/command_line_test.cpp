// The engines' command-line commands: bench as a distributed tester reads it, UCI lines run
// in order, genfens, and the refusals.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support.h"

namespace {

// Runs the built programs through the shell and checks their standard output, standard error and
// exit status against what a tester or script expects. The run helper joins the program and its
// arguments into one quoted command and gathers all three results; the helpers for bench counts
// and genfens positions build on it, and the tests compare what those return. Each call starts a
// new process, so a position or hash table carries over only between arguments of the same call.
// That is why tests which need several commands in sequence pass them as one list.
struct ProgramRun {
    std::vector<std::string> out;  // standard output, by line
    std::string err;               // standard error
    int status = -1;
};

// The program with each argument quoted, standard input empty.
ProgramRun run(const std::string& program, const std::vector<std::string>& args) {
    // Declared before the stream that reads the err file, so it is destroyed after that stream has
    // closed the file.
    TempDir dir;
    std::string command = shellQuote(program);
    for (const std::string& a : args)
        command += " " + shellQuote(a);
    // Standard error goes to a file because runShell hands back a single output string; this keeps
    // the two streams apart, so that a test can demand that one of them is empty.
    command += std::string(" <") + NULL_DEVICE + " 2>" + shellQuote(dir.file("err"));
    ProgramRun result;
    std::string out;
    result.status = runShell(command, out);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // getline has already removed the line feed, so what is left here is the carriage return
        // of a Windows program's line ending. Blank lines are kept as empty elements.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        result.out.push_back(line);
    }
    std::ifstream err(dir.file("err"));
    std::stringstream text;
    text << err.rdbuf();
    result.err = text.str();
    return result;
}

// Counts line feeds, not pieces of text: "a\n" gives 1, but "a" without a line feed gives 0. A
// test that asks for 1 therefore also asks that the message be terminated.
int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The node count and speed as OpenBench's client reads them: from the last line upwards,
// non-alphanumerics turned into spaces, case-insensitive, the first match of each pattern.
bool openBenchRead(const std::vector<std::string>& lines, uint64_t& nodes, uint64_t& nps) {
    // In "1234 nodes 5678 nps" both "1234 nodes" and "nodes 5678" fit an alternative; regex_search
    // returns the leftmost match, so the count is 1234 and not the speed.
    const std::regex nodesPattern(R"((\d+\s+nodes)|(nodes\s+\d+)|(nodes searched\s+\d+))",
                                  std::regex::icase);
    const std::regex npsPattern(R"((\d+\s+nps)|(nps\s+\d+)|(nodes second\s+\d+))",
                                std::regex::icase);
    const std::regex number(R"(\d+)");
    bool haveNodes = false, haveNps = false;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // Punctuation has to go first: "Nodes searched: 1234" becomes "Nodes searched  1234",
        // which \s+ then spans, while the colon would have blocked the match.
        const std::string line = std::regex_replace(*it, std::regex("[^a-zA-Z0-9]"), " ");
        std::smatch m, digits;
        // The flag keeps the match nearest the end of the output; earlier lines, read later,
        // cannot overwrite it.
        if (!haveNodes && std::regex_search(line, m, nodesPattern)) {
            // An smatch holds iterators into the string it searched, so the matched text needs a
            // named string that lives as long as digits is used.
            const std::string found = m.str();
            std::regex_search(found, digits, number);
            nodes = std::stoull(digits.str());
            haveNodes = true;
        }
        if (!haveNps && std::regex_search(line, m, npsPattern)) {
            const std::string found = m.str();
            std::regex_search(found, digits, number);
            nps = std::stoull(digits.str());
            haveNps = true;
        }
    }
    // On false, a value whose pattern was not found still holds what the caller put there.
    return haveNodes && haveNps;
}

// Gives the reference count from the separate utility. The prefix "Nodes searched: " is 16
// characters long, so substr(16) starts at the number. Without such a line the result is 0, which
// cannot equal a real node count.
uint64_t utilBenchNodes(const std::string& depth) {
    const ProgramRun util = run(DRELVA_UTIL_PATH, {"bench", depth});
    for (const std::string& line : util.out)
        if (line.rfind("Nodes searched: ", 0) == 0) return std::stoull(line.substr(16));
    return 0;
}

TEST(CommandLine, BenchReadsAsOpenBenchReadsIt) {
    // The fingerprint depth, as the tester runs it: the same count as drelva-util bench.
    const ProgramRun bench = run(DRELVA_TESTER_ENGINE_PATH, {"bench"});
    ASSERT_EQ(bench.status, 0) << bench.err;
    ASSERT_FALSE(bench.out.empty());
    uint64_t nodes = 0, nps = 0;
    ASSERT_TRUE(openBenchRead(bench.out, nodes, nps));
    EXPECT_EQ(nodes, utilBenchNodes("13"));
    EXPECT_GT(nps, 0u);
    // regex_match must cover the whole line, so any text before or after the summary fails.
    EXPECT_TRUE(std::regex_match(bench.out.back(), std::regex(R"(\d+ nodes \d+ nps)")))
        << bench.out.back();
    EXPECT_EQ(bench.out.back().substr(0, bench.out.back().find(' ')), std::to_string(nodes));
    // Nothing but the summary: no banner, no search lines.
    for (const std::string& line : bench.out) {
        // rfind with position 0 can match only at the start of the line: it returns 0 for a prefix
        // and npos otherwise.
        EXPECT_NE(line.rfind("info", 0), 0u) << line;
        EXPECT_NE(line.rfind("Drelva", 0), 0u) << line;
    }

    // A depth of its own, in the generic build.
    const ProgramRun shallow = run(DRELVA_ENGINE_PATH, {"bench 5"});
    ASSERT_EQ(shallow.status, 0) << shallow.err;
    // Fatal on failure, since nodes still holds the count of the first run and must not be
    // compared as this one's.
    ASSERT_TRUE(openBenchRead(shallow.out, nodes, nps));
    EXPECT_EQ(nodes, utilBenchNodes("5"));
}

TEST(CommandLine, UciLinesRunInOrderEachSearchFinishing) {
    const ProgramRun r = run(DRELVA_ENGINE_PATH, {"position startpos moves e2e4", "go depth 4",
                                                  "position startpos", "go nodes 300", "isready"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    std::vector<size_t> bestmoves;
    for (size_t i = 0; i < r.out.size(); ++i)
        if (r.out[i].rfind("bestmove ", 0) == 0) bestmoves.push_back(i);
    ASSERT_EQ(bestmoves.size(), 2u);
    // The first search ran to its depth before the second position was set: its answer is a
    // move of Black's, the second one White's.
    EXPECT_EQ(r.out[bestmoves[0] - 1].rfind("info depth 4 ", 0), 0u) << r.out[bestmoves[0] - 1];
    // "bestmove " takes indexes 0 to 8, so index 9 is the file of the origin square and 10 its
    // rank: 'bestmove g8f6' gives '8'. After e2e4 Black's pieces still stand on ranks 7 and 8, and
    // White's in the start position on 1 and 2.
    const char firstRank = r.out[bestmoves[0]][10], secondRank = r.out[bestmoves[1]][10];
    EXPECT_TRUE(firstRank == '7' || firstRank == '8') << r.out[bestmoves[0]];
    EXPECT_TRUE(secondRank == '1' || secondRank == '2') << r.out[bestmoves[1]];
    // The reply to isready comes last, so both searches had already answered when that argument
    // ran.
    EXPECT_EQ(r.out.back(), "readyok");
    EXPECT_EQ(r.out.front().rfind("info", 0), 0u) << "no banner: " << r.out.front();
}

TEST(CommandLine, RefusedArgumentsRunNothing) {
    // One line on standard error, status 2, and not even the arguments before it run.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"go depth 1", "bogus"},
                                               {"--help"},
                                               {"bench 0"},
                                               {"bench 5 5"},
                                               {""},
                                               {"gofast"},
                                               {"go infinite"},
                                               {"go mate 3"},
                                               {"go mate 2 wtime 1000"},
                                               {"go ponder wtime 100 btime 100"},
                                               {"genfens 0 seed 1 book None"},
                                               {"genfens x seed 1 book None"},
                                               {"genfens 5 seed -1 book None"},
                                               {"genfens 5 seed 18446744073709551616 book None"},
                                               {"genfens 5 book None"}}) {
        // Among the cases, the seed 18446744073709551616 is 2^64, one more than an unsigned 64-bit
        // number can hold.
        const ProgramRun r = run(DRELVA_ENGINE_PATH, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(r.out.empty()) << args.back() << ": " << r.out.front();
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
    }
    // The message has to name the argument at fault, not the valid one in front of it.
    const ProgramRun typo = run(DRELVA_ENGINE_PATH, {"isready", "bogus"});
    EXPECT_NE(typo.err.find("unknown argument 'bogus'"), std::string::npos) << typo.err;
}

// Returns the positions with the 20 characters of "info string genfens " cut off, and the exit
// status through the reference. Any other output line fails the calling test, so a banner or
// search line would be noticed.
std::vector<std::string> genfens(const std::string& program, const std::string& request,
                                 int& status) {
    const ProgramRun r = run(program, {request, "quit"});
    status = r.status;
    std::vector<std::string> fens;
    for (const std::string& line : r.out) {
        EXPECT_EQ(line.rfind("info string genfens ", 0), 0u) << "nothing else: " << line;
        fens.push_back(line.substr(20));
    }
    return fens;
}

TEST(CommandLine, GenfensIsDeterministicAndBalanced) {
    int status = -1;
    const std::vector<std::string> fens =
        genfens(DRELVA_ENGINE_PATH, "genfens 12 seed 20260101 book None", status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(fens.size(), 12u);
    // A set drops duplicates, so equal sizes mean that no position was given twice.
    EXPECT_EQ(std::set<std::string>(fens.begin(), fens.end()).size(), fens.size());
    // The other build, and the same request again: the same positions.
    EXPECT_EQ(genfens(DRELVA_TESTER_ENGINE_PATH, "genfens 12 seed 20260101 book None", status),
              fens);
    EXPECT_NE(genfens(DRELVA_ENGINE_PATH, "genfens 12 seed 20260102 book None", status), fens);

    // Eight or nine random plies: move 5 with either side to move; and each position is
    // balanced by the same short search from a fresh table.
    std::vector<std::string> args;
    for (const std::string& fen : fens) {
        std::istringstream fields(fen);
        std::string board, side, castling, ep, fifty, move;
        fields >> board >> side >> castling >> ep >> fifty >> move;
        // Full moves start at 1 and rise after Black's move: 8 plies lead to move 1 + 8/2 = 5 with
        // White to move, 9 plies to move 5 with Black to move.
        EXPECT_EQ(move, "5") << fen;
        args.insert(args.end(), {"ucinewgame", "position fen " + fen, "go depth 8"});
    }
    const ProgramRun check = run(DRELVA_ENGINE_PATH, args);
    int balanced = 0;
    // Looks at neighbouring pairs, as the score wanted is on the line just before each bestmove.
    // Writing i + 1 < size, not i < size - 1, keeps the unsigned bound from wrapping when there is
    // no output.
    for (size_t i = 0; i + 1 < check.out.size(); ++i) {
        if (check.out[i + 1].rfind("bestmove", 0) != 0) continue;
        std::smatch m;
        // A mate score has no "score cp" and fails here, so a position with a forced mate in view
        // does not count as balanced.
        ASSERT_TRUE(std::regex_search(check.out[i], m, std::regex(R"(score cp (-?\d+))")))
            << check.out[i];
        EXPECT_LE(std::abs(std::stoi(m[1].str())), 400) << check.out[i];
        ++balanced;
    }
    // Without this count, a run that printed no bestmove at all would pass the loop unchecked.
    EXPECT_EQ(balanced, 12);
}

TEST(CommandLine, GenfensFromABookAndItsErrors) {
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the book is complete on disk
    // before the engine opens it. Its lines differ on purpose: one with EPD operations, a blank
    // one, and one with plain FEN counters.
    std::ofstream(dir.file("book.epd"))
        << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - hmvc 0; fmvn 1;\n\n"
        << "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n";
    int status = -1;
    const std::vector<std::string> fens =
        genfens(DRELVA_ENGINE_PATH, "genfens 6 seed 9 book " + dir.file("book.epd"), status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(fens.size(), 6u);
    for (const std::string& fen : fens) {  // two or three plies after a line of the book
        // The last field is the move number. From the first line (Black to move, move 1), 2 plies
        // give move 2 and 3 give move 3; from the second (Black to move, move 2) they give 3 and
        // 4.
        const std::string move = fen.substr(fen.rfind(' ') + 1);
        EXPECT_TRUE(move == "2" || move == "3" || move == "4") << fen;
    }
    EXPECT_EQ(genfens(DRELVA_ENGINE_PATH, "genfens 6 seed 9 book " + dir.file("book.epd"), status),
              fens);

    // The first line is a usable position, so the book fails only because of its second line.
    std::ofstream(dir.file("damaged.epd"))
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
        << "this is no position\n";
    std::ofstream(dir.file("empty.epd")) << "\n";
    for (const char* book : {"missing.epd", "damaged.epd", "empty.epd"}) {
        const ProgramRun r =
            run(DRELVA_ENGINE_PATH, {std::string("genfens 3 seed 1 book ") + dir.file(book)});
        // Status 1 marks a well-formed request that could not be carried out, as opposed to 2 for
        // refused arguments.
        EXPECT_EQ(r.status, 1) << book;
        EXPECT_TRUE(r.out.empty()) << book;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(book), std::string::npos) << r.err;
    }
    const ProgramRun damaged =
        run(DRELVA_ENGINE_PATH, {"genfens 3 seed 1 book " + dir.file("damaged.epd")});
    EXPECT_NE(damaged.err.find("line 2"), std::string::npos) << damaged.err;
}

}  // namespace
