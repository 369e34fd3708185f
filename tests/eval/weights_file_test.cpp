// Weights files: what the reader accepts and refuses, and the --weights flag of the programs.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "eval/weights_file.h"
#include "platform/process.h"
#include "tests/engine/engine_process.h"
#include "tests/eval/helpers.h"
#include "tune/optimiser.h"

namespace {

std::vector<int32_t> defaults() {
    return std::vector<int32_t>(DefaultWeights, DefaultWeights + WEIGHT_COUNT);
}

// The lines of a weights file holding `weights`, as the tuner writes it.
std::vector<std::string> fileLines(const std::vector<int32_t>& weights, const TempDir& dir) {
    // Going through the real writer gives one line per parameter in table order, so parameter i
    // sits at lines[i], which is line i + 1 of the file. The tests below locate their lines this
    // way.
    writeWeights(weights, dir.file("written.txt"));
    std::ifstream in(dir.file("written.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
}

int firstFreeIndex() {
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        if (!isFixedWeight(i)) return i;
    return -1;
}

// Standard output of a shell command, with standard error too unless `errors` is false.
std::string runCommand(const std::string& command, int& status, bool errors = true) {
    std::string text;
    // With errors set to false, standard error goes to the null device, so a test can check that
    // standard output by itself is empty.
    status = runShell(command + (errors ? " 2>&1" : std::string(" 2>") + NULL_DEVICE), text);
    return text;
}

}  // namespace

TEST(WeightsFile, FixedSetCoversTheGivenValuesAndLeavesTheRestOfTheSquareTablesFree) {
    int fixed = 0;
    // Each fixed weight adds 1 to the count. The checks after it add a table offset to an index
    // that runs row by row from a8 = 0, so + 8 is a7, + 2 * 8 is a6 and + 60 is e1.
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        fixed += isFixedWeight(i);
    EXPECT_EQ(978, fixed);
    EXPECT_TRUE(isFixedWeight(paramOffset("Mid_Tempo")));
    EXPECT_TRUE(isFixedWeight(paramOffset("Mid_KnightMobility") + 3));
    EXPECT_TRUE(isFixedWeight(paramOffset("Mid_Pawn") + 8));           // rank 7, given
    EXPECT_TRUE(isFixedWeight(paramOffset("End_PawnBlocked") + 60));   // rank 1, empty
    EXPECT_TRUE(isFixedWeight(paramOffset("Mid_PawnFence") + 4 * 8));  // rank 4, empty
    EXPECT_TRUE(isFixedWeight(paramOffset("End_BishopStrong") + 3));   // rank 8, given
    EXPECT_FALSE(isFixedWeight(paramOffset("Mid_Pawn") + 2 * 8));      // rank 6
    EXPECT_FALSE(isFixedWeight(paramOffset("End_Knight")));
    EXPECT_FALSE(isFixedWeight(paramOffset("Mid_KnightStrong") + 3 * 8));
    // An index just outside either end of the weights must be answered with false.
    EXPECT_FALSE(isFixedWeight(-1));
    EXPECT_FALSE(isFixedWeight(WEIGHT_COUNT));
}

TEST(WeightsFile, TheTunersOutputReadsBackAndFreeValuesMayChange) {
    TempDir dir;
    std::vector<int32_t> tuned = defaults();
    const int free = firstFreeIndex();
    // The change has to land on a free weight, because the file is read back below with fixed
    // values still enforced.
    tuned[size_t(free)] += 7;
    writeWeights(tuned, dir.file("drelva.txt"));

    std::vector<int32_t> read;
    std::string error;
    ASSERT_TRUE(readWeightsFile(dir.file("drelva.txt"), false, read, error)) << error;
    EXPECT_EQ(tuned, read);
}

TEST(WeightsFile, BadFilesAreRefusedWithTheLineAndLeaveTheOutputUntouched) {
    TempDir dir;
    const std::vector<std::string> good = fileLines(defaults(), dir);
    // The table index counts from 0 and file lines from 1, hence the + 1. The assertion after it
    // confirms that the writer's order matches, since otherwise the cases would replace the wrong
    // line.
    const int knightMobilityLine = paramIndex("Mid_KnightMobility") + 1;  // a fixed parameter
    ASSERT_EQ(0u, good[size_t(knightMobilityLine - 1)].find("Mid_KnightMobility "));
    const int tempo = paramIndex("End_Tempo") + 1;
    const std::string tempoLine = "line " + std::to_string(tempo) + ": ";
    const std::string last = ParamTable[PARAM_COUNT - 1].name;

    // Each case damages one spot of a good file. 4294967296 is 2^32, which a careless narrowing to
    // 32 bits would turn into 0. The repeated-name case overwrites the End_Tempo line with
    // Mid_Tempo and its usual value 31, so the complaint must be about the repetition and not
    // about a changed fixed value; the first Mid_Tempo is on the line just before.
    struct Case {
        const char* what;
        int line;  // 1-based line to replace (0: remove the last line instead)
        std::string text;
        std::string message;
    } cases[] = {
        {"unknown name", 3, "Mid_Knigt 1 2 3", "line 3: unknown parameter 'Mid_Knigt'"},
        {"too few values", tempo, "End_Tempo", tempoLine + "End_Tempo has 0 values; it needs 1"},
        {"too many values", tempo, "End_Tempo 17 4",
         tempoLine + "End_Tempo has 2 values; it needs 1"},
        {"not a number", tempo, "End_Tempo 1x", tempoLine + "'1x' is not a 32-bit integer"},
        {"out of range", tempo, "End_Tempo 4294967296", "'4294967296' is not a 32-bit integer"},
        {"repeated name", tempo, "Mid_Tempo 31",
         tempoLine + "Mid_Tempo appears again (first on line " + std::to_string(tempo - 1) + ")"},
        {"missing name", 0, "", "parameter " + last + " is missing"},
        {"changed fixed value", knightMobilityLine, "Mid_KnightMobility -41 -19 -7 0 4 10 15 16 29",
         "line " + std::to_string(knightMobilityLine) +
             ": Mid_KnightMobility value 1 is fixed at -40 but the file has -41"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one from reaching the next.
        std::vector<std::string> lines = good;
        if (c.line == 0)
            lines.pop_back();
        else
            lines[size_t(c.line - 1)] = c.text;
        writeLines(dir.file("bad.txt"), lines);

        // Recognisable contents, so that a reader which clears or partly fills the output before
        // failing is caught by the comparison below.
        std::vector<int32_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(readWeightsFile(dir.file("bad.txt"), false, out, error)) << c.what;
        // The message is searched for inside the error, which may carry more text around it, such
        // as the file's path.
        EXPECT_NE(std::string::npos, error.find(c.message)) << c.what << ": " << error;
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), out) << c.what;
    }

    std::vector<int32_t> out;
    std::string error;
    EXPECT_FALSE(readWeightsFile(dir.file("absent.txt"), false, out, error));
    EXPECT_NE(std::string::npos, error.find("cannot be opened")) << error;
}

TEST(WeightsFile, AllowFixedLetsAFileChangeGivenValuesAndBlankLinesAndOrderDoNotMatter) {
    TempDir dir;
    std::vector<int32_t> changed = defaults();
    // Mid_Tempo is a fixed weight with the value 31, so this file needs the permission that is
    // passed as true further down.
    changed[size_t(paramOffset("Mid_Tempo"))] = 40;
    std::vector<std::string> lines = fileLines(changed, dir);
    std::swap(lines.front(), lines.back());
    lines.insert(lines.begin() + 10, "");
    writeLines(dir.file("changed.txt"), lines);

    std::vector<int32_t> read;
    std::string error;
    // The same file is refused first, which shows that the success after it comes from the flag
    // and not from fixed values going unchecked.
    EXPECT_FALSE(readWeightsFile(dir.file("changed.txt"), false, read, error));
    ASSERT_TRUE(readWeightsFile(dir.file("changed.txt"), true, read, error)) << error;
    EXPECT_EQ(changed, read);
}

TEST(WeightsFile, ProgramsTakeTheFlagAndRefuseABadFileBeforeStarting) {
    TempDir dir;
    std::vector<int32_t> tempo = defaults();
    tempo[size_t(paramOffset("Mid_Tempo"))] = 131;  // a fixed value: needs --allow-fixed
    writeWeights(tempo, dir.file("tempo.txt"));
    const std::string util = DRELVA_UTIL_PATH;
    const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    int status = 0;

    // drelva-util eval: the start position is worth the tempo alone.
    std::string out = runCommand(
        util + " eval --weights " + dir.file("tempo.txt") + " --allow-fixed " + startFen, status);
    EXPECT_EQ(0, status) << out;
    // The newlines on both sides make this match a whole line, so 131 inside a table row or as
    // part of -131 does not count.
    EXPECT_NE(std::string::npos, out.find("\n131\n")) << out;
    // Here the flag stands before the subcommand, and --allow-fixed is left out, so the changed
    // tempo is refused.
    out = runCommand(util + " --weights " + dir.file("tempo.txt") + " eval " + startFen, status);
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("line 85: Mid_Tempo value 1 is fixed at 31")) << out;

    // The engines: a bad file ends them before the banner, with status 1 and nothing on stdout.
    for (const std::string& program : engineBuilds()) {
        // The exit status of a pipeline is that of its last command, so status tells how the
        // engine ended and not how echo did. Standard error is dropped here because the check is
        // that nothing reached standard output.
        out = runCommand("echo uci | " + program + " --weights " + dir.file("tempo.txt"), status,
                         false);
        EXPECT_EQ(1, status) << program;
        EXPECT_EQ("", out) << program;
        out = runCommand("echo uci | " + program + " --weights " + dir.file("absent.txt"), status);
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, out.find("absent.txt: cannot be opened")) << out;
        // Status 2 stands for a command line that cannot be understood, here a flag without its
        // value and then a misspelt flag. Status 1 above stands for a weights file that was
        // refused.
        out = runCommand("echo quit | " + program + " --weights", status);
        EXPECT_EQ(2, status);
        out = runCommand("echo quit | " + program + " --weigths x", status);
        EXPECT_EQ(2, status);
        EXPECT_NE(std::string::npos, out.find("unknown argument '--weigths'")) << out;
        // A good file: the UCI conversation is exactly the usual one.
        const std::string plain = runCommand("echo uci | " + program, status);
        // This also covers the --weights=path spelling and --allow-fixed given ahead of it. The
        // output is compared with that of a run without flags, so loading a file may not add or
        // change a single line.
        out = runCommand(
            "echo uci | " + program + " --allow-fixed --weights=" + dir.file("tempo.txt"), status);
        EXPECT_EQ(0, status);
        EXPECT_EQ(plain, out);
    }
}

TEST(WeightsFile, BenchSearchesWithTheWeightsOfTheFile) {
    TempDir dir;
    std::vector<int32_t> changed = defaults();
    // Fixed weights are left alone, because bench is run without --allow-fixed and would refuse
    // the file otherwise.
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        if (!isFixedWeight(i)) changed[size_t(i)] += 25;
    writeWeights(changed, dir.file("changed.txt"));
    writeWeights(defaults(), dir.file("defaults.txt"));

    // Runs a depth-limited bench and returns its "Nodes searched: ..." text up to the end of the
    // line. The classical evaluation is asked for because that is the one these weights feed. If
    // the text is absent the result is "?", and then the final inequality cannot pass by having
    // every run lack it.
    auto nodes = [&](const std::string& flags) {
        int status = 0;
        const std::string out = runCommand(
            std::string(DRELVA_UTIL_PATH) + " bench 5 --eval classical " + flags, status);
        EXPECT_EQ(0, status) << out;
        const size_t at = out.find("Nodes searched: ");
        return at == std::string::npos ? std::string("?") : out.substr(at, out.find('\n', at) - at);
    };
    const std::string builtIn = nodes("");
    // The node count serves as a fingerprint of the search. A file with the default values must
    // leave it unchanged, and one with every free weight raised by 25 must alter it, which shows
    // that the values really reach the search.
    EXPECT_EQ(builtIn, nodes("--weights " + dir.file("defaults.txt")));
    EXPECT_NE(builtIn, nodes("--weights " + dir.file("changed.txt")));
}
