/*
 * Turns a genfens request into FENs in three steps: the words are parsed into a request, a book if
 * named is indexed by byte offsets, and candidates are drawn, filtered and handed to a callback. A
 * single random state, started from the seed, passes through each draw, so the number and order of
 * draws decide the output. Candidates are played out on the search object's own position, which
 * the balance search then uses directly. The global table and the global line output are borrowed
 * during generation.
 */
#include "engine/genfens.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/random.h"
#include "control/output.h"
#include "control/search.h"
#include "control/timeman.h"
#include "io/lines.h"
#include "search/limits.h"
#include "search/transposition.h"
#include "tune/selfplay.h"

namespace {

// Nine digits at most keep the value within an int (999999999), so the later atoi cannot overflow.
// Signs, spaces and the empty string fail.
bool isDigits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A legal move of the position chosen by the generator, NoMove when there is none. The
// moves are taken in the generator's order, which is the same in every build.
Move randomLegalMove(Position& pos, uint64_t& random) {
    MoveList list;
    generateAll(pos, list);
    Move legal[MAX_MOVES];
    int count = 0;
    // The generator may list moves that makeMove rejects; only those it accepts, taken back at
    // once, are counted.
    for (uint64_t i = 0; i < list.count; ++i)
        if (pos.makeMove(list[i])) {
            pos.unmakeMove();
            legal[count++] = list[i];
        }
    // With no legal move nothing is drawn and the random state stays as it was. With 20 moves, a
    // draw of 47 picks index 7.
    return count ? legal[nextRandom(random) % uint64_t(count)] : NoMove;
}

}  // namespace

bool parseGenfens(const std::vector<std::string>& tokens, GenfensRequest& request,
                  std::string& error) {
    if (tokens.size() < 6 || tokens[0] != "genfens" || tokens[2] != "seed" || tokens[4] != "book") {
        error = "genfens: usage: genfens N seed S book None|FILE";
        return false;
    }
    if (!isDigits(tokens[1]) || std::atoll(tokens[1].c_str()) < 1 ||
        std::atoll(tokens[1].c_str()) > GENFENS_MAX_COUNT) {
        error = "genfens: the count must be a number from 1 to " +
                std::to_string(GENFENS_MAX_COUNT) + ", not '" + tokens[1] + "'";
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good seed.
    errno = 0;
    const uint64_t seed = std::strtoull(tokens[3].c_str(), nullptr, 10);
    // The digit test is needed besides ERANGE, since strtoull itself takes leading spaces, a sign
    // and trailing text.
    if (tokens[3].empty() || tokens[3].find_first_not_of("0123456789") != std::string::npos ||
        errno == ERANGE) {
        error = "genfens: the seed must be a number from 0 to 2^64 - 1, not '" + tokens[3] + "'";
        return false;
    }
    // The request is written only after every check has passed; on failure the caller's copy is
    // untouched.
    request.count = std::atoi(tokens[1].c_str());
    request.seed = seed;
    request.book = tokens[5] == "None" ? "" : tokens[5];
    return true;
}

// Also closes the file when openBook fails after opening it.
GenfensBook::~GenfensBook() {
    if (file) std::fclose(file);
}

std::string GenfensBook::fen(size_t i) const {
    std::string line;
    if (std::fseek(file, long(offsets[i]), SEEK_SET) != 0) return line;
    for (int c = std::getc(file); c != EOF && c != '\n'; c = std::getc(file))
        line += char(c);
    return openingFen(line);
}

bool openBook(const std::string& name, bool chess960, GenfensBook& book, std::string& error) {
    // Binary mode keeps offsets equal to bytes in the file, which the fseek in fen() relies on.
    book.file = std::fopen(name.c_str(), "rb");
    if (!book.file) {
        error = "genfens: cannot read the book " + name;
        return false;
    }
    auto check = std::make_unique<Position>();
    std::string line;
    uint64_t offset = 0;
    int64_t lineNumber = 0;
    // c is always one character ahead: read, but not yet counted in offset. For "ab\ncd" the first
    // line starts at 0, the loop stops at offset 2, and passing the line feed makes the second
    // start at 3.
    for (int c = std::getc(book.file); c != EOF;) {
        line.clear();
        const uint64_t start = offset;
        for (; c != EOF && c != '\n'; c = std::getc(book.file), ++offset)
            line += char(c);
        if (c == '\n') {
            c = std::getc(book.file);
            ++offset;
        }
        ++lineNumber;
        // Blank lines, a lone carriage return included, get no offset but still count in
        // lineNumber, so messages match the file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::string fen = openingFen(line);
        if (fen.empty() || !check->setFen(fen, chess960)) {
            error = "genfens: book " + name + " line " + std::to_string(lineNumber) +
                    " is not a position: " + line;
            return false;
        }
        book.offsets.push_back(start);
    }
    // getc gives EOF for a read error as well as for the end, so only ferror tells a partly read
    // book from a complete one.
    if (std::ferror(book.file)) {
        error = "genfens: cannot read the book " + name;
        return false;
    }
    if (book.offsets.empty()) {
        error = "genfens: the book " + name + " holds no position";
        return false;
    }
    return true;
}

bool generateFens(const GenfensRequest& request, bool chess960,
                  const std::function<void(const std::string&)>& emit, std::string& error) {
    GenfensBook book;
    if (!request.book.empty() && !openBook(request.book, chess960, book, error)) return false;

    // Whole megabytes, rounded down, as resize takes them; 0 means there is no old size to give
    // back.
    const uint64_t previousMb = transTable.entryCount * sizeof(TransEntry) >> 20;
    if (!transTable.resize(GENFENS_HASH_MB, 1)) {
        error = "genfens: cannot allocate the transposition table";
        return false;
    }
    auto search = std::make_unique<Search>();
    search->isMain = true;
    search->probeDepth = 1;
    Position& pos = search->position;

    // The searches' info and bestmove lines are not ours to print.
    std::FILE* const savedOutput = lineOutput;
    lineOutput = nullptr;
    uint64_t random = request.seed;
    int found = 0;
    const int64_t tries = int64_t(request.count) * GENFENS_TRIES;
    for (int64_t attempt = 0; attempt < tries && found < request.count; ++attempt) {
        int plies;
        // Offsets are empty only when no book was asked for, as openBook refuses a book without
        // positions; the modulo below therefore never divides by zero.
        if (book.offsets.empty()) {
            pos.setStart(chess960);
            // The extra ply, 0 or 1, lets either side be the one to move.
            plies = GENFENS_PLIES + int(nextRandom(random) % 2);
        } else {
            if (!pos.setFen(book.fen(nextRandom(random) % book.offsets.size()), chess960)) {
                lineOutput = savedOutput;
                error = "genfens: the book " + request.book + " changed while it was read";
                return false;
            }
            plies = GENFENS_BOOK_PLIES + int(nextRandom(random) % 2);
        }
        bool playable = true;
        for (int p = 0; p < plies && playable; ++p) {
            const Move move = randomLegalMove(pos, random);
            // A line that runs out of legal moves early is dropped; it still uses up one attempt.
            playable = move != NoMove && pos.makeMove(move);
        }
        if (!playable) continue;
        // The game must go on, with a choice to make for the side to move.
        Move only = NoMove;
        const GameResult rules = gameResult(pos, only);
        if (rules.finished || rules.legalMoves < 2) continue;
        const std::string fen = positionToFen(pos);

        // Every candidate is searched from a fresh table and fresh histories, so that its
        // verdict depends on the position alone.
        transTable.clear(1);
        transTable.age.store(0, std::memory_order_relaxed);
        search->clearOrderingTables();
        SearchLimits limits;
        limits.depthLimit = GENFENS_DEPTH;
        computeTimeBudget(limits);
        search->think(limits, 1, false);
        // The bound is symmetric and inclusive: 400 and -400 are kept, 401 is not.
        if (std::abs(search->bestScore) > GENFENS_MAX_SCORE) continue;

        // The caller's output is back in place while emit runs, so that lines it sends through
        // lineOutput are not lost.
        lineOutput = savedOutput;
        emit(fen);
        lineOutput = nullptr;
        ++found;
    }
    lineOutput = savedOutput;
    search.reset();
    // Done before the count is checked, so a shortage also gives the old size back.
    if (previousMb && !transTable.resize(int64_t(previousMb), 1)) {
        error = "genfens: cannot allocate the transposition table of " +
                std::to_string(previousMb) + " MB again";
        return false;
    }
    // The positions found have already been emitted; false here reports the shortage and takes
    // none of them back.
    if (found < request.count) {
        error = "genfens: only " + std::to_string(found) + " of " + std::to_string(request.count) +
                " positions were balanced after " + std::to_string(tries) + " tries";
        return false;
    }
    return true;
}
