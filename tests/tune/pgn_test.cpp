// Games from PGN: what the writers of the field put in their files, the quiet test, and
// drelva-util positions on damaged games and when interrupted.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/notation.h"
#include "control/search.h"
#include "io/lines.h"
#include "platform/process.h"
#include "search/transposition.h"
#include "tests/control/capture.h"
#include "tests/support.h"
#include "train/records.h"
#include "tune/pgn.h"
#include "tune/positions.h"

namespace {

// Hands the text to the reader through a real file, since PgnReader takes an open FILE. If the
// file cannot be opened the result is empty, which the callers' checks on the number of games
// report.
std::vector<PgnGame> readAll(const std::string& text) {
    std::vector<PgnGame> games;
    TempDir dir;
    // Binary mode keeps CR LF and the byte-order mark as the cases spell them. The unnamed stream
    // is destroyed at the end of this statement, so the text is on disk before fopen reads it.
    std::ofstream(dir.file("games.pgn"), std::ios::binary) << text;
    std::FILE* in = std::fopen(dir.file("games.pgn").c_str(), "rb");
    if (!in) return games;
    PgnReader reader(in);
    // One game object is filled again on each pass, and push_back stores a copy of it.
    for (PgnGame game; reader.next(game);)
        games.push_back(game);
    std::fclose(in);
    return games;
}

// The moves of the main line as the board plays them, in coordinates; empty with the reason
// when the game does not replay.
std::string replayed(const PgnGame& game, std::string& error) {
    auto pos = std::make_unique<Position>();
    std::string moves;
    // The callback gathers moves while the replay runs, so a game that fails at its third move has
    // already added two. Returning an empty string drops them and leaves the reason in error.
    if (!replayGame(
            game, *pos, [&](Position&, Move m, int) { moves += moveToUci(m) + " "; }, error))
        return "";
    return moves;
}

// Each case is a text holding one game, and it must come through three stages: read without
// damage, replayed to the listed moves, and given the listed result.
TEST(Pgn, WhatTheWritersPutInTheirFiles) {
    const struct {
        const char* name;
        const char* text;
        // A space follows each move, the last one included, because replayed() adds it. Castling
        // is e1g1 in an ordinary game but f1h1, the king's square and then the rook's, in the
        // Chess960 case.
        const char* moves;  // the main line in coordinates
        // 1, 0.5 and 0 are White's points. -1 means that no result is known, from "*" or from
        // neither tag nor marker; -2 means that the marker contradicts the Result tag, as 0-1 does
        // under a tag of 1-0.
        double result;
    } cases[] = {
        {"match runner: FEN tag, score comments",
         "[Event \"match\"]\n[Result \"0-1\"]\n[SetUp \"1\"]\n"
         "[FEN \"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2\"]\n\n"
         "2. Nf3 {+0.18/1 0.001s} Nc6 {+0.89/4\n0.002s} 3. Bb5 {-0.62/1 0.000s, Black mates}\n"
         "0-1\n",
         "g1f3 b8c6 f1b5 ", 0.0},
        {"GUI: checks, annotations, NAGs, nested variations",
         "[Result \"1-0\"]\n\n1. e4! e5?! 2. Nf3 $1 Nc6 (2... d6 3. d4 (3. Bc4 Be7) exd4)\n"
         "3. Bb5 a6 4. Bxc6 dxc6 5. O-O f6 6. d4 Bg4 7. dxe5 Qxd1 8. Rxd1 fxe5 9. Rd8+!! Kxd8\n"
         "10. Nxe5+ Be6 1-0\n",
         "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1 f7f6 d2d4 c8g4 d4e5 d8d1 f1d1 f6e5 "
         "d1d8 e8d8 f3e5 g4e6 ",
         1.0},
        {"fastchess: book comments, clock tags inside comments across lines",
         "[White \"a\"]\n[Black \"b\"]\n[Result \"1/2-1/2\"]\n\n1. d4 {book} d5 {book} 2. c4\n"
         "{+0.31/14, 0.210s\n[%clk 0:00:09]} e6 {-0.20/13}\n1/2-1/2\n",
         "d2d4 d7d5 c2c4 e7e6 ", 0.5},
        {"escape lines, rest-of-line comments, move numbers glued to moves",
         "% written by hand\n[Result \"0-1\"]\n1.f3 e5 ; a weak start\n2.g4 2...Qh4# 0-1\n",
         "f2f3 e7e5 g2g4 d8h4 ", 0.0},
        {"long algebraic, promotions in every spelling, en passant mark",
         "[FEN \"4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1\"]\n[Result \"1/2-1/2\"]\n\n"
         "1. e5xd6 e.p. g1=Q+ 2. Rxg1 Kd7 3. b8N+ Kxd6 4. Rg1-g3 1/2-1/2\n",
         "e5d6 g2g1q h1g1 e8d7 b7b8n d7d6 g1g3 ", 0.5},
        {"Chess960: castling as the king taking its rook, in either spelling",
         "[Variant \"Chess960\"]\n[Result \"1-0\"]\n"
         "[FEN \"r3k3/8/8/8/8/8/8/1R3K1R w HBa - 0 1\"]\n\n1. O-O 0-0-0 1-0\n",
         "f1h1 e8a8 ", 1.0},
        {"no termination marker, the Result tag speaks", "[Result \"1-0\"]\n\n1. e4 e5\n",
         "e2e4 e7e5 ", 1.0},
        {"an unfinished game", "[Result \"*\"]\n\n1. e4 *\n", "e2e4 ", -1},
        {"the marker against the Result tag", "[Result \"1-0\"]\n\n1. e4 0-1\n", "e2e4 ", -2},
        {"no result at all", "1. e4 e5 2. Nf3\n", "e2e4 e7e5 g1f3 ", -1},
        {"a byte-order mark, CR LF line ends, a FEN game as an online site tags it",
         "\xEF\xBB\xBF[Variant \"From Position\"]\r\n[Result \"0-1\"]\r\n"
         "[FEN \"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1\"]\r\n\r\n1. Kxe2 Kd7 0-1\r\n",
         "e1e2 e8d7 ", 0.0},
    };
    for (const auto& c : cases) {
        const std::vector<PgnGame> games = readAll(c.text);
        // Stops the test on a wrong count, because games[0] is used below.
        ASSERT_EQ(games.size(), 1u) << c.name;
        EXPECT_EQ(games[0].damage, "") << c.name;
        std::string error;
        // The message may print error because the comparison, and with it the replay that fills
        // error, runs before the message is built.
        EXPECT_EQ(replayed(games[0], error), c.moves) << c.name << ": " << error;
        EXPECT_EQ(gameResultOf(games[0]), c.result) << c.name;
    }
}

// Ten games in one text, several broken in different ways. Some faults show while reading and are
// kept in damage; others need the board or the variant and come out of the replay as error.
TEST(Pgn, GamesFollowEachOtherAndDamageStaysInItsGame) {
    const std::string text =
        "[Event \"1\"]\n\n1. e4 e5 1-0\n"
        "[Event \"2\"]\n\n1. d4 {an engine's comment that never closes\n\n"
        "[Event \"3\"]\n\n1. c4 (1. Nf3 (1. g3\n"
        "[Event \"4\"]\n[Result \"0-1\"]\n\n1. f4 e5 2. Kf2 0-1\n"
        "[Event \"5\"]\n[Bad tag\n\n1. e4 1-0\n"
        "[Event \"6\"]\n\n1. e4 e5 2. Ke3 1-0\n"
        "[Event \"7\"]\n\n1. e4 ) e5 1-0\n"
        "[Event \"8\"]\n[Variant \"Crazyhouse\"]\n\n1. e4 1-0\n"
        "[Event \"9\"]\n[FEN \"8/8/8/8 w - - 0 1\"]\n\n1. e4 1-0\n"
        "[Event \"10\"]\n\n1. e4 -- 2. d4 1-0\n";
    const std::vector<PgnGame> games = readAll(text);
    // The count shows that an open comment or variation does not swallow the next game: the
    // comment left open in game 2 must end before the tags of game 3. The fixed indices below rely
    // on it too.
    ASSERT_EQ(games.size(), 10u);
    for (size_t i = 0; i < games.size(); ++i) {
        // Damaged games are numbered like the others, from 1, so a number in a warning leads to
        // the right place in the file.
        EXPECT_EQ(games[i].number, int64_t(i + 1));
        EXPECT_EQ(games[i].tag("Event"), std::to_string(i + 1));
    }
    EXPECT_EQ(games[0].damage, "");
    EXPECT_EQ(games[1].damage, "comment not closed");
    EXPECT_EQ(games[2].damage, "variation not closed");
    EXPECT_EQ(games[3].damage, "");
    // Moves are counted singly, not in pairs: f4, e5 and Kf2 make three.
    EXPECT_EQ(games[3].moves.size(), 3u);
    // Only the presence of a complaint is checked for the bad tag; its wording is left open.
    EXPECT_NE(games[4].damage, "");
    EXPECT_EQ(games[6].damage, "')' without '('");
    std::string error;
    EXPECT_EQ(replayed(games[5], error), "");
    // The number in the message counts single moves as well: e4 is 1, e5 is 2, so the Ke3 written
    // after "2." is move 3.
    EXPECT_EQ(error, "move 3 'Ke3' is not legal");
    EXPECT_EQ(replayed(games[7], error), "");
    EXPECT_EQ(error, "variant Crazyhouse is not chess");
    EXPECT_EQ(replayed(games[8], error), "");
    // rfind with position 0 equal to 0 is a test for a prefix; whatever follows it in the message
    // may vary.
    EXPECT_EQ(error.rfind("FEN tag refused", 0), 0u) << error;
    EXPECT_EQ(games[9].damage, "a null move");
}

// The score at the start of a move comment, as testers write it; anything else is none.
TEST(Pgn, CommentScores) {
    const struct {
        const char* comment;
        // In these cases a number counts as a score when it has a sign or a "/depth" behind it:
        // "+0.07" and "0.00/1" pass, "0.520s" does not. A decimal point needs digits on both
        // sides, and mate scores are refused.
        bool scored;
        // The comment gives pawns, so "+3/10" is 300 and the single decimal in "-0.5/3" means
        // tenths, giving -50.
        int centipawns;
    } cases[] = {
        {"+0.25/14 0.52s", true, 25},
        {"-1.50/12 0.100s", true, -150},
        {"0.00/1 0.001s", true, 0},
        {" +3/10", true, 300},
        {"-0.5/3", true, -50},
        {"+0.07", true, 7},
        {"+12.34/20 1.5s, White mates", true, 1234},
        {"-0.62/1 0.000s, Black mates", true, -62},
        {"+M3/5 0.2s", false, 0},
        {"-M4/7", false, 0},
        {"#-3", false, 0},
        {"book", false, 0},
        {"", false, 0},
        {"0.520s", false, 0},  // a time alone
        {"+.5/3", false, 0},
        {"1./3", false, 0},
        {"+/14", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects 9999, so a call that returns true without storing a score fails the
        // check below.
        int centipawns = 9999;
        EXPECT_EQ(commentScore(c.comment, centipawns), c.scored) << c.comment;
        if (c.scored) {
            EXPECT_EQ(centipawns, c.centipawns) << c.comment;
        }
    }
}

// Each main-line move keeps the first comment after it; comments before the first move, in
// variations and after the first are not the move's.
TEST(Pgn, MoveNotes) {
    const std::vector<PgnGame> games = readAll(
        "[Result \"1-0\"]\n\n{start} 1. e4 {+0.25/14 0.5s} e5 {book} {second}\n"
        "2. Nf3 (2. Nc3 {+9.99/1}) Nc6 {-0.10/3\n0.2s} 1-0\n");
    ASSERT_EQ(games.size(), 1u);
    // Nf3 gets an empty note, because the +9.99 belongs to the variation, and {second} is dropped
    // after {book}. The line break inside the last comment is kept.
    const std::vector<std::string> expected = {"+0.25/14 0.5s", "book", "", "-0.10/3\n0.2s"};
    EXPECT_EQ(games[0].notes, expected);
    // Notes and moves run in parallel: notes[i] belongs to moves[i], so a move without a comment
    // still needs its empty entry.
    EXPECT_EQ(games[0].notes.size(), games[0].moves.size());
}

TEST(Pgn, SanSpellings) {
    auto pos = std::make_unique<Position>();
    // Two knights reach d2 and two rooks e1: the names must tell them apart.
    ASSERT_TRUE(pos->setFen("4k3/8/8/8/8/8/8/RN1K1N1R w - - 0 1"));
    EXPECT_EQ(parseSan("Nd2", *pos), NoMove);  // ambiguous
    EXPECT_EQ(moveToUci(parseSan("Nbd2", *pos)), "b1d2");
    EXPECT_EQ(moveToUci(parseSan("Nf1d2", *pos)), "f1d2");
    // The rook on a1 is shut in by the knight on b1, so "Rg1" would do; a needless file letter
    // must still be accepted.
    EXPECT_EQ(moveToUci(parseSan("Rhg1", *pos)), "h1g1");
    EXPECT_EQ(moveToUci(parseSan("f1d2", *pos)), "f1d2");
    // The king stands on d1, so a move that names d3 as its start matches nothing.
    EXPECT_EQ(parseSan("Kd3d4", *pos), NoMove);
    EXPECT_EQ(parseSan("Qd4", *pos), NoMove);
    // The FEN gives no castling rights, although king and rook are on the first rank.
    EXPECT_EQ(parseSan("O-O", *pos), NoMove);
    EXPECT_EQ(parseSan("", *pos), NoMove);
}

TEST(Pgn, QuietPositions) {
    const struct {
        const char* fen;
        const char* played;
        // Two cases share one position with a pawn to win on e5: g1f3 fails for the capture left
        // on the board, d4e5 for being a capture itself. In the last case Nxe5 only loses a knight
        // for a pawn, so the position is quiet.
        bool quiet;
        const char* why;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", true, "the start"},
        {"rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", "g1f3", false,
         "a pawn hangs: a capture changes the score"},
        {"rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", "d4e5", false,
         "the move played captures"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", false, "the move played promotes"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d1", false, "in check"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f1b5", true,
         "nothing to take that wins"},
    };
    SilentSearch search;
    transTable.clear(1);
    for (const auto& c : cases) {
        // The order matters: parseMove reads the position set here, and isQuietPosition then
        // judges that same position together with the move.
        ASSERT_TRUE(search->position.setFen(c.fen)) << c.fen;
        const Move played = parseMove(c.played, search->position);
        ASSERT_NE(played, NoMove) << c.played;
        EXPECT_EQ(isQuietPosition(*search, played), c.quiet) << c.why;
    }
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the exit status of the tool and puts its error output, where the warnings and counts
// appear, into err. Standard output is thrown away.
int runUtil(const std::string& args, std::string& err) {
    TempDir dir;
    const std::string command =
        std::string(DRELVA_UTIL_PATH) + " " + args + " >" + NULL_DEVICE + " 2>" + dir.file("err");
    std::string ignored;
    const int status = runShell(command, ignored);
    // Must be read before the return, when the temporary directory goes away with dir.
    err = slurp(dir.file("err"));
    return status;
}

// Twenty single moves without a capture, a check or a comment, ending in a draw. It therefore
// gives plain positions labelled "=", but no network records, which need scores.
const char* const QuietGame =
    "[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5\n"
    "7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 1/2-1/2\n";

TEST(PositionsTool, DamagedGamesAreSkippedWithAWarning) {
    TempDir dir;
    // Four games: a good one, one with an illegal king move, one without a result, and the good
    // one again. The last shows that the run goes on after the skipped games.
    std::ofstream(dir.file("games.pgn"))
        << QuietGame << "\n[Event \"broken\"]\n\n1. e4 e5 2. Kxe8 1-0\n"
        << "\n[Result \"*\"]\n\n1. e4 *\n\n"
        << QuietGame;
    std::string err;
    ASSERT_EQ(runUtil("positions --min-ply 4 --output " + dir.file("out.fen") + " " +
                          dir.file("games.pgn"),
                      err),
              0)
        << err;
    EXPECT_NE(err.find("games.pgn: game 2 skipped: move 3 'Kxe8' is not legal"), std::string::npos)
        << err;
    EXPECT_NE(err.find("4 games read, 2 skipped (1 without a result, 1 damaged)"),
              std::string::npos)
        << err;
    // Both good games give their positions, each labelled a draw and read back by the tuner.
    const std::vector<TuningRecord> records = loadPositions(dir.file("out.fen"));
    ASSERT_FALSE(records.empty());
    const std::string out = slurp(dir.file("out.fen"));
    EXPECT_EQ(out.rfind("= ", 0), 0u) << out;
    size_t lines = 0;
    for (char c : out)
        lines += c == '\n';
    // The loader keeps one record for each distinct position, while the file holds those of both
    // equal games: 15 records would mean 30 lines.
    EXPECT_EQ(lines, 2 * records.size()) << "the second game repeats the first";
    for (const TuningRecord& r : records) {
        std::istringstream fields(r.fen);
        std::string board, side, castling, ep, fifty;
        int move = 0;
        fields >> board >> side >> castling >> ep >> fifty >> move;
        // Turns the FEN's move number and side into plies since the start: move 3 with White to
        // move is (3 - 1) * 2 + 0 = 4 and just passes, move 2 with Black to move is 3 and fails.
        // If the number cannot be read, move stays 0 and the check fails.
        EXPECT_GE((move - 1) * 2 + (side == "b"), 4) << "--min-ply 4: " << r.fen;
    }

    // --every 2 keeps every other one; a missing file is an error, not a skipped game.
    ASSERT_EQ(runUtil("positions --min-ply 4 --every 2 --output " + dir.file("half.fen") + " " +
                          dir.file("games.pgn"),
                      err),
              0);
    // Rounded up because the first position is kept: 7 records leave 4, and so do 8. The repeated
    // game must yield the same choice as the first, or the loader would count more.
    EXPECT_EQ(loadPositions(dir.file("half.fen")).size(), (records.size() + 1) / 2);
    EXPECT_EQ(runUtil("positions --output " + dir.file("none.fen") + " " + dir.file("no.pgn"), err),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.fen")));
    // Exit status 2 marks a mistake in the command, as for the unknown format further down, while
    // the missing input above gives 1.
    EXPECT_EQ(runUtil("positions --every 0 " + dir.file("games.pgn"), err), 2);
}

// Network records from scored games: one per position before a scored quiet move, with the
// mover's score and the result for the side to move; positions in check, captures, moves
// without a score and mate scores give none, and --min-ply still counts.
TEST(PositionsTool, ScoredGamesGiveNetworkRecords) {
    TempDir dir;
    // Kept are e4, f6, Qh5+ and Nc3. Qh5+ counts because it gives check without being played out
    // of one. g6 answers a check, the four captures drop out, d3 has no score and Kf7 has a mate
    // score.
    std::ofstream(dir.file("scored.pgn"))
        << "[Result \"0-1\"]\n\n1. e4 {+0.30/10 0.1s} f6 {-0.90/10 0.1s} 2. Qh5+ {+1.20/9}\n"
           "g6 {-1.50/9} 3. Qxg6+ {+2.00/9} hxg6 {-2.10/8} 4. d3 {book} Rxh2 {+3.00/9}\n"
           "5. Rxh2 {-5.00/3} Kf7 {+M4/6} 6. Nc3 {-0.01/2 0.1s, Black resigns?} 0-1\n"
        << QuietGame;  // no comments: no records
    std::string err;
    ASSERT_EQ(runUtil("positions --format network --min-ply 0 --output " + dir.file("out.bin") +
                          " " + dir.file("scored.pgn"),
                      err),
              0)
        << err;
    EXPECT_NE(err.find("4 positions written"), std::string::npos) << err;
    const std::string bytes = slurp(dir.file("out.bin"));
    // The exact size also shows that the file has nothing but records, with no header or padding
    // around them.
    ASSERT_EQ(bytes.size(), 4u * DATA_RECORD_BYTES);
    const struct {
        Color side;
        int score;
        // 0 is a loss and 2 a win for the side to move, so the same 0-1 game reads 0 in White's
        // records and 2 in Black's.
        int result;
        // The last record has 1 because Rxh2 reset the counter and Kf7 was the one quiet move
        // after it.
        int fifty;
    } expected[] = {{White, 30, 0, 0}, {Black, -90, 2, 0}, {White, 120, 0, 0}, {White, -1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        DataPosition read;
        ASSERT_TRUE(decodeDataRecord(
            reinterpret_cast<const uint8_t*>(bytes.data()) + i * DATA_RECORD_BYTES, read));
        EXPECT_EQ(read.side, expected[i].side) << "record " << i;
        EXPECT_EQ(read.score, expected[i].score) << "record " << i;
        EXPECT_EQ(read.result, expected[i].result) << "record " << i;
        EXPECT_EQ(read.fifty, expected[i].fifty) << "record " << i;
    }
    DataPosition first;
    ASSERT_TRUE(decodeDataRecord(reinterpret_cast<const uint8_t*>(bytes.data()), first));
    EXPECT_EQ(first.pieceCount, 32) << "the start position";

    ASSERT_EQ(runUtil("positions --format network --min-ply 3 --output " + dir.file("late.bin") +
                          " " + dir.file("scored.pgn"),
                      err),
              0)
        << err;
    // The first three records stand at plies 0, 1 and 2 and fall away. Nc3, at ply 10, remains,
    // byte for byte the fourth record of the full run.
    EXPECT_EQ(slurp(dir.file("late.bin")), bytes.substr(3 * DATA_RECORD_BYTES));
    EXPECT_EQ(runUtil("positions --format epd " + dir.file("scored.pgn"), err), 2);
}

// A run killed halfway leaves no file under the output name, and an older one as it was.
TEST(PositionsTool, AnInterruptedRunLeavesNoFileUnderTheName) {
    for (const bool older : {false, true}) {
        TempDir dir;
        const std::string fifo = dir.file("games.pgn"), output = dir.file("out.fen");
        if (!makeNamedPipe(fifo)) GTEST_SKIP() << "no named pipes (mkfifo) on this system";
        if (older) std::ofstream(output) << "= older\n";
        ChildProcess child;  // also keeps the killed reader from ending this process by SIGPIPE
        // The child has to run before the pipe is opened, since fopen blocks until there is a
        // reader. The assertion ends the test if the start fails, instead of leaving it waiting
        // there.
        ASSERT_TRUE(child.start(DRELVA_UTIL_PATH,
                                {"positions", "--min-ply", "0", "--output", output, fifo}));
        std::FILE* games = std::fopen(fifo.c_str(), "w");  // waits for the reader
        ASSERT_NE(games, nullptr);
        // More than the reader takes in one gulp, so that it has positions to write.
        for (int i = 0; i < 1000; ++i)
            std::fputs(QuietGame, games);
        // Pushes out what stdio still holds, but the pipe stays open: the tool sees no end of
        // input and so cannot finish its output.
        std::fflush(games);
        // The games are read and their positions written to the temporary file ...
        bool partial = false;
        // Polls for up to 500 times 10 ms, about five seconds, and stops as soon as the temporary
        // file has content.
        for (int wait = 0; wait < 500 && !partial; ++wait) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path))
                if (entry.path().filename().string().rfind("out.fen.partial-", 0) == 0 &&
                    entry.file_size() > 0)
                    partial = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An expectation rather than an assertion, so that the child is still killed and the pipe
        // closed when no partial file turned up.
        EXPECT_TRUE(partial);
        // ... when the run dies before the input ends.
        child.kill();
        // Closed after the kill: closing first would give the tool its end of input and let it
        // complete the run.
        std::fclose(games);
        // A process ended by a signal is reported in the shell's manner, as 128 plus the signal
        // number; 9 is SIGKILL, which a process cannot catch to tidy up.
        EXPECT_EQ(child.status, 128 + 9) << "ended by the kill";
        if (older)
            EXPECT_EQ(slurp(output), "= older\n");
        else
            EXPECT_FALSE(std::filesystem::exists(output));
    }
}

}  // namespace
