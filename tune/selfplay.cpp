// Self-play games for training data.
#include "tune/selfplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/movegen.h"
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

// The quiescence score for the side to move. The node-limited search left its stop bits
// raised; the quiescence search runs unlimited (it always ends: every line only captures).
int quiescenceScore(Search& search) {
    search.flags.store(0, std::memory_order_relaxed);
    search.limits.infinite = true;
    search.limits.nodeLimit = 0;
    search.beginEvaluation(false);
    return search.quiescence(-MateValue, MateValue, 0);
}

// Whether the position is quiet enough to teach the static evaluation: what a capture
// sequence would change is already settled, so the game's result speaks about this position
// and not about the tactics after it.
bool isQuiet(Search& search, int margin) {
    const int quiet = quiescenceScore(search);
    return std::abs(quiet - search.staticEvaluation(0)) <= margin;
}

// Plays `plies` legal moves drawn uniformly; false when a position on the way has none.
bool playRandomMoves(Position& pos, int plies, uint64_t& random) {
    for (int i = 0; i < plies; ++i) {
        MoveList list;
        generateMoves(pos, list);
        Move legal[MAX_MOVES];
        int count = 0;
        for (uint64_t k = 0; k < list.count; ++k) {
            if (!pos.makeMove(list[k])) continue;
            pos.unmakeMove();
            legal[count++] = list[k];
        }
        if (count == 0) return false;
        pos.makeMove(legal[nextRandom(random) % uint64_t(count)]);
    }
    return true;
}

// Sets up the game's first position: the opening, then the random walk. A walk after which
// one side is clearly ahead (a piece hangs, say) teaches little and is drawn again; after
// RANDOM_WALK_TRIES failures the opening is played as it stands.
constexpr int RANDOM_WALK_TRIES = 8;

bool setUpStart(Search& search, const std::string& opening, const SelfPlaySettings& settings,
                uint64_t& random) {
    Position& pos = search.position;
    for (int attempt = 0; settings.randomPlies > 0 && attempt < RANDOM_WALK_TRIES; ++attempt) {
        if (!pos.setFen(opening)) return false;
        if (playRandomMoves(pos, settings.randomPlies, random) &&
            std::abs(quiescenceScore(search)) <= settings.randomMargin)
            return true;
    }
    return bool(pos.setFen(opening));
}

ScoredPosition scoredPosition(const Position& pos, int score) {
    ScoredPosition scored;
    std::memcpy(scored.board, pos.board, sizeof scored.board);
    scored.side = pos.side;
    scored.score = int16_t(std::clamp(score, int(INT16_MIN), int(INT16_MAX)));
    scored.fifty = uint8_t(std::clamp(int(pos.fifty), 0, 255));
    return scored;
}

}  // namespace

SelfPlayGame playSelfPlayGame(Search& search, const std::string& opening,
                              const SelfPlaySettings& settings, uint64_t& random) {
    SelfPlayGame game;
    Position& pos = search.position;
    if (!setUpStart(search, opening, settings, random)) {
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

            const bool quietMove =
                !isTactical(move) && !pos.inCheck() && std::abs(score) < NotMateLimit;
            if (settings.keepScored) {
                if (quietMove) game.scored.push_back(scoredPosition(pos, score));
            } else if (quietMove && pos.ply >= settings.firstSamplePly &&
                       isQuiet(search, settings.quietMargin)) {
                candidates.push_back(positionToFen(pos));
            }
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
