// drelva-util refuses a flag's number that is no number or out of range: one line on stderr
// naming the command and the flag, status 2, and nothing run.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support.h"

namespace {

// Runs the utility once per table row through the shell and checks four effects of a bad number:
// exit status 2, the exact text on stderr, nothing on stdout, and no output file. Each row pairs
// the arguments with the message they must produce, and one test loops over the rows. All rows
// share one temporary directory, where the redirected streams land in out.txt and err.txt and are
// read back after the command ends.
struct Refusal {
    // Pasted into the shell command unquoted, so the shell splits it into words. Quotes inside a
    // row are shell quotes: in the row with \" 4\" they keep the leading space within a single
    // argument.
    const char* args;
    // Held without the final newline, which the comparison adds.
    const char* line;  // the whole of stderr
};

// Several rows sit just outside a limit: 2147483648 is one more than the largest accepted
// 2147483647, 257 one more than 256, and 18446744073709551616 is 2 to the 64th, one more than an
// unsigned 64-bit number can hold. A change to a limit or to the wording in the tool has to be
// repeated here.
const Refusal Refusals[] = {
    {"positions --min-ply junk games.pgn",
     "drelva-util positions: --min-ply needs a whole number from 0 to 2147483647, not \"junk\""},
    {"positions --every -3 games.pgn",
     "drelva-util positions: --every needs a whole number from 1 to 2147483647, not \"-3\""},
    {"positions --every 0 games.pgn",
     "drelva-util positions: --every needs a whole number from 1 to 2147483647, not \"0\""},
    {"positions --min-ply 2147483648 games.pgn",
     "drelva-util positions: --min-ply needs a whole number from 0 to 2147483647, not "
     "\"2147483648\""},
    {"positions --min-ply 4x games.pgn",
     "drelva-util positions: --min-ply needs a whole number from 0 to 2147483647, not \"4x\""},
    {"positions --min-ply \" 4\" games.pgn",
     "drelva-util positions: --min-ply needs a whole number from 0 to 2147483647, not \" 4\""},
    {"datagen --openings o --output x --games 1.5",
     "drelva-util datagen: --games needs a whole number from 0 to 2147483647, not \"1.5\""},
    {"datagen --openings o --output x --nodes 0",
     "drelva-util datagen: --nodes needs a whole number from 1 to 2147483647, not \"0\""},
    {"datagen --openings o --output x --threads 257",
     "drelva-util datagen: --threads needs a whole number from 1 to 256, not \"257\""},
    {"datagen --openings o --output x --seed -1",
     "drelva-util datagen: --seed needs a whole number, not \"-1\""},
    {"datagen --openings o --output x --seed 18446744073709551616",
     "drelva-util datagen: --seed needs a whole number, not \"18446744073709551616\""},
    {"datagen --openings o --output x --samples +3",
     "drelva-util datagen: --samples needs a whole number from 0 to 2147483647, not \"+3\""},
    {"datagen --openings o --output x --hash 0",
     "drelva-util datagen: --hash needs a whole number from 1 to 1048576, not \"0\""},
    {"datagen --openings o --output x --seconds -1",
     "drelva-util datagen: --seconds needs a number of at least 0, not \"-1\""},
    {"datagen --openings o --output x --seconds inf",
     "drelva-util datagen: --seconds needs a number of at least 0, not \"inf\""},
    {"tune positions.fen --iterations ten",
     "drelva-util tune: --iterations needs a whole number from 0 to 2147483647, not \"ten\""},
    {"tune positions.fen --rate 0", "drelva-util tune: --rate needs a number above 0, not \"0\""},
    {"tune positions.fen --regularise nan",
     "drelva-util tune: --regularise needs a number of at least 0, not \"nan\""},
    {"tune positions.fen --threads 0",
     "drelva-util tune: --threads needs a whole number from 1 to 1024, not \"0\""},
    {"tune positions.fen --min-positions -5",
     "drelva-util tune: --min-positions needs a whole number from 0 to 2147483647, not \"-5\""},
    {"wdl positions.fen --iterations 0",
     "drelva-util wdl: --iterations needs a whole number from 1 to 2147483647, not \"0\""},
    {"bench junk", "drelva-util bench: DEPTH needs a whole number from 1 to 127, not \"junk\""},
    {"bench 128", "drelva-util bench: DEPTH needs a whole number from 1 to 127, not \"128\""},
    {"bench 13 0", "drelva-util bench: THREADS needs a whole number from 1 to 1024, not \"0\""},
    {"uci --seed 12a", "drelva-util uci: --seed needs a whole number, not \"12a\""},
    {"train data.bin --output net.nnue --epochs junk",
     "drelva-util train: --epochs needs a whole number from 1 to 2147483647, not \"junk\""},
    {"train data.bin --output net.nnue --lr 0",
     "drelva-util train: --lr needs a number above 0, not \"0\""},
    {"train data.bin --output net.nnue --threads -2",
     "drelva-util train: --threads needs a whole number from 1 to 256, not \"-2\""},
};

TEST(UtilFlags, BadNumbersAreRefusedByName) {
    TempDir dir;
    // Every command and path below builds on this directory, so the test stops here without one.
    ASSERT_FALSE(dir.path.empty());
    for (const Refusal& r : Refusals) {
        // Run in an empty directory: a command that went ahead would find no input, fail
        // otherwise, or leave its output file behind.
        const std::string command = shellInDirectory(dir.path) + shellQuote(DRELVA_UTIL_PATH) +
                                    " " + r.args + " <" + NULL_DEVICE + " >out.txt 2>err.txt";
        // The command sends its own stdout to out.txt, so the text runShell hands back is not
        // examined.
        std::string ignored;
        EXPECT_EQ(runShell(command, ignored), 2) << r.args;
        // The > redirections truncate both files on each run, so a row sees only its own output.
        std::ifstream err(dir.file("err.txt"));
        std::stringstream text;
        text << err.rdbuf();
        // Compares the whole stream, so an extra line such as a usage text would fail the row as
        // well.
        EXPECT_EQ(text.str(), std::string(r.line) + "\n") << r.args;
        std::ifstream out(dir.file("out.txt"));
        // On an empty file peek finds no first character and returns eof; a single byte printed
        // before the refusal fails here.
        EXPECT_EQ(out.peek(), std::ifstream::traits_type::eof()) << r.args;
    }
    // One check after the loop covers every datagen row, since they all name x as output and the
    // directory outlives the loop.
    EXPECT_FALSE(std::ifstream(dir.file("x")).good()) << "datagen wrote its output";
}

}  // namespace
