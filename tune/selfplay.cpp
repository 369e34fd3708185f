// Self-play games for training data.
#include "tune/selfplay.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/notation.h"
#include "board/random.h"
#include "control/output.h"
#include "control/timeman.h"
#include "search/alphabeta.h"
#include "search/transposition.h"

namespace {

// Counts the plies in a row for which a condition held; any other ply starts it again.
struct Streak {
    int length = 0;
    bool extend(bool holds) {
        length = holds ? length + 1 : 0;
        return holds;
    }
};

// Whether the position is quiet enough to teach the static evaluation: what a capture
// sequence would change is already settled, so the game's result speaks about this position
// and not about the tactics after it.
bool isQuiet(Search& search, int margin) {
    // The node-limited search left its stop bits raised; the quiescence search runs unlimited
    // (it always ends: every line only captures).
    search.flags.store(0, std::memory_order_relaxed);
    search.limits.infinite = true;
    search.limits.nodeLimit = 0;
    search.beginEvaluation(false);
    const int staticEval = search.staticEvaluation(0);
    const int quiet = search.quiescence(-MateValue, MateValue, 0);
    return std::abs(quiet - staticEval) <= margin;
}

}  // namespace

SelfPlayGame playSelfPlayGame(Search& search, const std::string& opening,
                              const SelfPlaySettings& settings, uint64_t& random) {
    SelfPlayGame game;
    Position& pos = search.position;
    if (!pos.setFen(opening)) {
        game.ending = "bad opening";
        return game;
    }
    search.clearOrderingTables();
    transTable.age.fetch_add(1, std::memory_order_relaxed);

    std::vector<std::string> candidates;
    Streak whiteWins, blackWins, drawn;
    int whiteScore = 0;  // the last search's score, from White's view
    for (;;) {
        Move onlyMove = NoMove;
        const GameResult rules = gameResult(pos, onlyMove);
        if (rules.finished) {
            game.result = rules.result[0] == '1' && rules.result[1] == '-' ? 1.0
                          : rules.result[0] == '0'                         ? 0.0
                                                                           : 0.5;
            game.ending = rules.comment;
            break;
        }
        if (game.plies >= settings.maxPlies) {
            game.ending = "{Ply limit}";
            break;
        }

        Move move = onlyMove;
        if (rules.legalMoves > 1) {
            // A different node count each move, so that games from one opening differ.
            SearchLimits limits;
            const int spread = settings.nodes / 2;
            limits.nodeLimit = uint32_t(settings.nodes - spread / 2 +
                                        int(nextRandom(random) % uint64_t(spread + 1)));
            computeTimeBudget(limits);
            search.think(limits, 1, false);
            move = search.bestMove;
            const int score = search.bestScore;
            whiteScore = pos.side == White ? score : -score;

            if (pos.ply >= settings.firstSamplePly && !isTactical(move) && !pos.inCheck() &&
                std::abs(score) < NotMateLimit && isQuiet(search, settings.quietMargin))
                candidates.push_back(positionToFen(pos));
        }

        // Adjudication on the searched scores (the last one stands through a forced move).
        if (whiteWins.extend(whiteScore >= settings.winScore) &&
            whiteWins.length >= settings.winPlies) {
            game.result = 1.0;
            game.ending = "{White wins by adjudication}";
            break;
        }
        if (blackWins.extend(whiteScore <= -settings.winScore) &&
            blackWins.length >= settings.winPlies) {
            game.result = 0.0;
            game.ending = "{Black wins by adjudication}";
            break;
        }
        if (drawn.extend(game.plies >= settings.drawFromPly &&
                         std::abs(whiteScore) <= settings.drawScore) &&
            drawn.length >= settings.drawPlies) {
            game.result = 0.5;
            game.ending = "{Draw by adjudication}";
            break;
        }

        if (move == NoMove || !pos.makeMove(move)) {
            game.ending = "{No move}";  // cannot happen with a legal move left; ends the game
            break;
        }
        ++game.plies;
        // Keeps the undo stack within room for the search on top of a long game.
        if (pos.undoCount > UNDO_CAPACITY - 2 * MAX_PLY) pos.trimHistory(200);
    }

    // At most samplesPerGame of the candidates, chosen at random (partial shuffle).
    const size_t keep = std::min(candidates.size(), size_t(std::max(settings.samplesPerGame, 0)));
    for (size_t i = 0; i < keep; ++i) {
        const size_t j = i + size_t(nextRandom(random) % (candidates.size() - i));
        std::swap(candidates[i], candidates[j]);
    }
    candidates.resize(keep);
    game.samples = std::move(candidates);
    return game;
}

std::string positionLine(double result, const std::string& fen) {
    const char* label = result > 0.75 ? "1" : result < 0.25 ? "0" : "=";
    return std::string(label) + " " + fen;
}

std::string openingFen(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    if (fields.size() < 4) return "";
    const std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
    const auto isNumber = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (fields.size() >= 6 && isNumber(fields[4]) && isNumber(fields[5]))
        return fen + " " + fields[4] + " " + fields[5];
    // EPD gives the counters as operations: "hmvc 3;" (plies since a capture or pawn move)
    // and "fmvn 12;" (the move number). Without them the position is taken as a game start;
    // with them the game ply is right, so the sampling starts as many plies into the game.
    std::string halfMoves = "0", moveNumber = "1";
    for (size_t i = 4; i + 1 < fields.size(); ++i) {
        std::string value = fields[i + 1];
        if (!value.empty() && value.back() == ';') value.pop_back();
        if (!isNumber(value)) continue;
        if (fields[i] == "hmvc") halfMoves = value;
        if (fields[i] == "fmvn" && value != "0") moveNumber = value;
    }
    return fen + " " + halfMoves + " " + moveNumber;
}
