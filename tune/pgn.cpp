/*
 * Turns a byte stream into games, then games into legal moves on a board. PgnReader::next() pulls
 * characters through get() and peek(), which share one refillable buffer, and fills a PgnGame with
 * raw move words; no chess rule is applied at that stage. replayGame() then sets up the first
 * position and resolves each word with parseSan() against the moves generated for the current
 * board, so words only gain meaning in order. Text faults end up in PgnGame::damage and reading
 * goes on with the next game, while replay faults come back as an error string. gameResultOf(),
 * commentScore() and isQuietPosition() work independently of the reader.
 */
#include "tune/pgn.h"

#include <cctype>
#include <cstring>

#include "board/movegen.h"
#include "board/notation.h"
#include "control/search.h"
#include "search/score.h"

namespace {

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// EOF is tested first because strchr would convert it to an ordinary character. strchr also finds
// the terminating zero, so a NUL byte ends a word too.
bool isDelimiter(int c) { return c == EOF || isSpace(c) || std::strchr("{}()[];", c); }

bool isMarker(const std::string& t) {
    return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// -1 stands for "no result" and covers "*", an empty string and any unknown text, so callers test
// for >= 0.
double markerResult(const std::string& t) {
    return t == "1-0" ? 1.0 : t == "0-1" ? 0.0 : t == "1/2-1/2" ? 0.5 : -1.0;
}

// Annotation glyphs written as text (!, ?!, +/-, =, ±) and the en passant mark: no moves.
bool isAnnotation(const std::string& t) {
    if (t == "e.p." || t == "ep") return true;
    for (char c : t)
        if (!std::strchr("!?+-=/", c) && (unsigned char)c < 0x80) return false;
    return true;
}

Piece kindOfLetter(char c) {
    switch (std::toupper((unsigned char)c)) {
    case 'N': return Knight;
    case 'B': return Bishop;
    case 'R': return Rook;
    case 'Q': return Queen;
    case 'K': return King;
    default: return NoPiece;
    }
}

// The generator's moves may leave the king in check; makeMove refuses those and then there is
// nothing to take back. Either way the position is as before on return.
bool isLegal(Position& pos, Move m) {
    if (!pos.makeMove(m)) return false;
    pos.unmakeMove();
    return true;
}

// A castling move: the king's two-square step of standard chess, or the king taking its own
// rook under Chess960 rules.
bool isCastling(const Position& pos, Move m) {
    const Piece mover = movePiece(m);
    if (pieceKind(mover) != King) return false;
    const Color us = pieceColor(mover);
    if (m == CastleMoves[us][0] || m == CastleMoves[us][1]) return true;
    // No ordinary move ends on a piece of its own side, so an own rook on the target square marks
    // castling. The board must still be the one before the move.
    return pos.board[moveTo(m)] == makePiece(Rook, us);
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

}  // namespace

// With repeated tags the first one wins, and an absent tag cannot be told from one with an empty
// value.
std::string PgnGame::tag(const std::string& name) const {
    for (const auto& [key, value] : tags)
        if (key == name) return value;
    return "";
}

int PgnReader::get() {
    if (at == length) {
        at = 0;
        length = std::fread(buffer, 1, sizeof buffer, in);
        if (length == 0) return EOF;
    }
    ++consumed;
    // Going through unsigned char keeps the byte 0xFF distinct from EOF. lineStart describes the
    // character just consumed, so it is true exactly when the next one opens a line.
    const int c = (unsigned char)buffer[at++];
    lineStart = c == '\n';
    return c;
}

int PgnReader::peek() {
    if (at == length) {
        at = 0;
        length = std::fread(buffer, 1, sizeof buffer, in);
        if (length == 0) return EOF;
    }
    return (unsigned char)buffer[at];
}

bool PgnReader::lookAhead(size_t n) {
    // The unread tail moves to the front before the refill, so a pair of characters split across
    // two buffer loads is still seen whole. Nothing is consumed: consumed and lineStart stay as
    // they are.
    if (length - at < n) {
        std::memmove(buffer, buffer + at, length - at);
        length -= at;
        at = 0;
        length += std::fread(buffer + length, 1, sizeof buffer - length, in);
    }
    return length - at >= n;
}

bool PgnReader::atTagLine() {
    // Two characters ahead: '[' and a letter. "[%clk ...]" inside a comment is no tag.
    return lookAhead(2) && buffer[at] == '[' && std::isalpha((unsigned char)buffer[at + 1]);
}

// Expects the '[' to be consumed already, either by next() just now or at the end of the previous
// game.
void PgnReader::readTag(PgnGame& game) {
    // After '[': Name "value" ]
    std::string name, value;
    int c = get();
    while (c != EOF && !isSpace(c) && c != '"' && c != ']' && name.size() < MAX_TOKEN) {
        name += char(c);
        c = get();
    }
    while (c == ' ' || c == '\t')
        c = get();
    bool ok = c == '"' && !name.empty();
    if (ok) {
        for (c = get(); c != EOF && c != '"' && c != '\n'; c = get()) {
            if (c == '\\') c = get();  // \" and \\ inside the value
            if (c == EOF || c == '\n') break;
            if (value.size() < MAX_TOKEN) value += char(c);
        }
        ok = c == '"';
        if (ok) c = get();
    }
    // Stops at a line feed as well, so a tag without its ']' costs only its own line and the next
    // tag is read normally.
    while (c != EOF && c != ']' && c != '\n')
        c = get();
    if (!ok || c != ']') {
        if (game.damage.empty()) game.damage = "broken tag pair [" + name;
        if (c != '\n')
            while (c != EOF && c != '\n')
                c = get();
        return;
    }
    if (game.tags.size() < size_t(MAX_TAGS)) game.tags.emplace_back(name, value);
}

bool PgnReader::next(PgnGame& game) {
    game = PgnGame();
    bool any = false;      // anything of a game read
    bool inMoves = false;  // past the tag pairs
    int depth = 0;         // open variations
    // A byte-order mark some editors put at the start of a file is no part of the first game.
    if (consumed == 0 && lookAhead(3) && std::memcmp(buffer + at, "\xEF\xBB\xBF", 3) == 0) {
        at += 3;
        consumed += 3;
    }
    if (pendingTag) {
        pendingTag = false;
        any = true;
        readTag(game);
    }
    const auto finish = [&]() {
        game.number = ++games;
        return true;
    };
    // The first fault is the one kept. Recording it does not stop the reading, which goes on to
    // the game's end so that the next call starts at a game boundary.
    const auto damage = [&](const std::string& why) {
        if (game.damage.empty()) game.damage = why;
    };
    for (;;) {
        // Saved before get() overwrites it, since the '%' test below needs to know where the
        // character stood.
        const bool startOfLine = lineStart;
        // A tag line inside a comment or a variation that was never closed: the next game
        // has begun, and this one is damaged.
        if (startOfLine && inMoves && depth > 0 && atTagLine()) {
            damage("variation not closed");
            get();
            pendingTag = true;
            return finish();
        }
        int c = get();
        if (c == EOF) break;
        if (isSpace(c)) continue;
        if (c == '%' && startOfLine) {  // an escape line
            while (c != EOF && c != '\n')
                c = get();
            continue;
        }
        if (c == '[') {
            if (!inMoves) {
                any = true;
                readTag(game);
            } else if (depth == 0) {
                // A new game's tags: this one ended without its termination marker.
                pendingTag = true;
                return finish();
            }
            continue;
        }
        any = true;
        if (c == '{') {
            // Only a move's first comment is kept, and only on the main line.
            std::string* note = depth == 0 && !game.moves.empty() && game.notes.back().empty()
                                    ? &game.notes.back()
                                    : nullptr;
            for (;;) {
                // Without this check an unclosed brace would swallow the following games up to the
                // next '}'. Here the damage stays within one game, and pendingTag hands the
                // consumed '[' to the next call.
                if (lineStart && atTagLine()) {
                    damage("comment not closed");
                    get();
                    pendingTag = true;
                    return finish();
                }
                c = get();
                if (c == EOF) {
                    damage("comment not closed");
                    return finish();
                }
                if (c == '}') break;
                if (note && note->size() < MAX_TOKEN) *note += char(c);
            }
            continue;
        }
        if (c == ';') {
            while (c != EOF && c != '\n')
                c = get();
            continue;
        }
        // Set only after tags and comments are handled, so a comment between two tag pairs does
        // not end the tag section.
        inMoves = true;
        if (c == '(') {
            ++depth;
            continue;
        }
        if (c == ')') {
            if (depth == 0)
                damage("')' without '('");
            else
                --depth;
            continue;
        }
        std::string token(1, char(c));
        // The characters beyond MAX_TOKEN are still consumed, only not stored; otherwise the rest
        // of the word would be read as another move.
        while (!isDelimiter(peek())) {
            c = get();
            if (token.size() < MAX_TOKEN) token += char(c);
        }
        if (token.size() >= MAX_TOKEN) damage("overlong word in the moves");
        // This comes before the marker test, so a "1-0" or "*" inside a variation does not end the
        // game.
        if (depth > 0 || token[0] == '$') continue;  // variations and NAGs
        if (isMarker(token)) {
            game.marker = token;
            return finish();
        }
        // Move numbers: "12.", "12...", or glued to the move as in "12.e4".
        size_t skip = 0;
        while (skip < token.size() && std::isdigit((unsigned char)token[skip]))
            ++skip;
        size_t dots = skip;
        while (dots < token.size() && token[dots] == '.')
            ++dots;
        // "12.e4" has skip 2 and dots 3 and leaves "e4"; a bare "12" or "..." leaves nothing.
        // "0-0" has a digit but no dot after it, so castling written with zeros keeps its first
        // character.
        if (dots > skip || skip == token.size()) token.erase(0, dots);
        // "--" consists of annotation characters only, so it has to be caught before
        // isAnnotation() would drop it silently and shift all later moves by one ply.
        if (token == "--" || token == "Z0" || token == "0000") {
            damage("a null move");  // no board can replay it
            continue;
        }
        if (token.empty() || isAnnotation(token)) continue;
        while (!token.empty() && std::strchr("+#!?", token.back()))
            token.pop_back();
        if (game.moves.size() >= size_t(MAX_GAME_PLIES)) {
            damage("more than " + std::to_string(MAX_GAME_PLIES) + " plies");
            continue;
        }
        // moves and notes grow together; the comment branch relies on this when it takes
        // notes.back() after checking only moves.
        game.moves.push_back(token);
        game.notes.emplace_back();
    }
    // Only blank space and escape lines were left. A last game without a termination marker still
    // counts and is returned below.
    if (!any) return false;
    if (depth > 0) damage("variation not closed");
    return finish();
}

double gameResultOf(const PgnGame& game) {
    const double fromMarker = markerResult(game.marker);
    const double fromTag = markerResult(game.tag("Result"));
    // An explicit "*" overrules the Result tag: marker "*" with the tag "1-0" gives -1, whereas no
    // marker with that tag gives 1.
    if (game.marker == "*") return -1;
    if (fromMarker >= 0 && fromTag >= 0 && fromMarker != fromTag) return -2;
    return fromMarker >= 0 ? fromMarker : fromTag;
}

// On failure visit has already run for the moves before the bad one, so a caller that collects
// data must be ready to discard it. visit gets the live position and has to leave it unchanged,
// because the move is played on it afterwards.
bool replayGame(const PgnGame& game, Position& pos,
                const std::function<void(Position&, Move, int)>& visit, std::string& error) {
    const std::string variant = lower(game.tag("Variant"));
    const bool chess960 =
        variant.find("960") != std::string::npos || variant.find("fischer") != std::string::npos;
    if (!chess960 && !variant.empty() && variant != "standard" && variant != "chess" &&
        variant != "normal" && variant != "from position") {
        error = "variant " + game.tag("Variant") + " is not chess";
        return false;
    }
    const std::string fen = game.tag("FEN");
    if (fen.empty()) {
        pos.setStart(chess960);
    } else if (const FenResult read = pos.setFen(fen, chess960); !read) {
        error = std::string("FEN tag refused (") + read.reason() + "): " + fen;
        return false;
    }
    for (size_t i = 0; i < game.moves.size(); ++i) {
        const Move move = parseSan(game.moves[i], pos);
        if (move == NoMove) {
            error = "move " + std::to_string(i + 1) + " '" + game.moves[i] + "' is not legal";
            return false;
        }
        visit(pos, move, int(i));
        pos.makeMove(move);
        // Room on the undo stack for a quiescence search on top of a long game.
        if (pos.undoCount > UNDO_CAPACITY - 2 * MAX_PLY) pos.trimHistory(200);
    }
    return true;
}

Move parseSan(const std::string& text, Position& pos) {
    std::string s = text;
    while (!s.empty() && std::strchr("+#!?", s.back()))
        s.pop_back();
    MoveList list;
    generateAll(pos, list);

    if (s == "O-O" || s == "0-0" || s == "O-O-O" || s == "0-0-0") {
        const bool shortSide = s.size() == 3;
        for (uint64_t i = 0; i < list.count; ++i) {
            const Move m = list[i];
            if (!isCastling(pos, m)) continue;
            // Comparing columns works for both castling forms: the target, be it the king's square
            // or the rook's, lies to the right of the king on the short side.
            if ((squareColumn(moveTo(m)) > squareColumn(moveFrom(m))) == shortSide &&
                isLegal(pos, m))
                return m;
        }
        return NoMove;
    }

    size_t i = 0;
    Piece kind = Pawn;
    // Only capitals name a piece, so the 'b' in "bxc3" stays a file and the move a pawn move.
    if (!s.empty() && std::strchr("NBRQK", s[0])) kind = kindOfLetter(s[i++]);
    std::string rest;
    // Dropping the separators leaves origin hints followed by the target: "Qh4xe1" becomes "h4e1",
    // "Nbd7" becomes "bd7".
    for (; i < s.size(); ++i)
        if (s[i] != 'x' && s[i] != ':' && s[i] != '-') rest += s[i];
    Piece promotion = NoPiece;
    if (rest.size() >= 2 && rest[rest.size() - 2] == '=') {
        promotion = kindOfLetter(rest.back());
        if (promotion == NoPiece || promotion == King) return NoMove;
        rest.resize(rest.size() - 2);
    } else if (rest.size() >= 3 && std::strchr("NBRQnbrq", rest.back()) &&
               std::isdigit((unsigned char)rest[rest.size() - 2])) {
        promotion = kindOfLetter(rest.back());
        rest.pop_back();
    }

    Move found = NoMove;
    if (rest.size() >= 2 && rest.size() <= 4) {
        const char file = rest[rest.size() - 2], rank = rest[rest.size() - 1];
        int fromFile = -1, fromRank = -1;
        bool readable = file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8';
        for (size_t k = 0; k + 2 < rest.size(); ++k) {
            if (rest[k] >= 'a' && rest[k] <= 'h')
                fromFile = rest[k] - 'a';
            else if (rest[k] >= '1' && rest[k] <= '8')
                fromRank = '8' - rest[k];  // rows count from rank 8
            else
                readable = false;
        }
        // Squares count from a8 = 0 row by row, so e4 is (8 - 4) * 8 + 4 = 36. For unreadable text
        // the value is meaningless, and the loop below does not run.
        const int to = ('8' - rank) * 8 + (file - 'a');
        int matches = 0;
        for (uint64_t k = 0; readable && k < list.count; ++k) {
            const Move m = list[k];
            if (pieceKind(movePiece(m)) != kind || moveTo(m) != to || isCastling(pos, m)) continue;
            // The promotion must agree exactly, so "e8" without a piece does not match a promoting
            // pawn.
            if (pieceKind(movePromotion(m)) != promotion) continue;
            if (fromFile >= 0 && squareColumn(moveFrom(m)) != fromFile) continue;
            if (fromRank >= 0 && squareRow(moveFrom(m)) != fromRank) continue;
            // Legality is checked before counting: if two knights reach d2 but one is pinned,
            // "Nd2" has a single match and is not ambiguous.
            if (!isLegal(pos, m)) continue;
            found = m;
            ++matches;
        }
        if (matches == 1) return found;
    }
    // Coordinate notation, castling in Chess960 as the king taking its rook included.
    for (uint64_t k = 0; k < list.count; ++k)
        if (moveToUci(list[k]) == text && isLegal(pos, list[k])) return list[k];
    return NoMove;
}

bool commentScore(const std::string& comment, int& centipawns) {
    size_t i = comment.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return false;
    const bool negative = comment[i] == '-';
    if (comment[i] == '+' || comment[i] == '-') ++i;
    const size_t digits = i;
    long hundredths = 0;
    // Six digits at most keep the value within an int: 999999 pawns give 99999900. With a seventh
    // digit the loop stops on it and the word check at the end refuses the text.
    for (; i < comment.size() && std::isdigit((unsigned char)comment[i]) && i < digits + 6; ++i)
        hundredths = hundredths * 10 + (comment[i] - '0');
    if (i == digits) return false;  // "M3", "#3", "book": no number of pawns
    hundredths *= 100;
    if (i < comment.size() && comment[i] == '.') {
        const size_t fraction = ++i;
        long scale = 10;
        // "-1.50/12" gives 100, then 5 * 10 and 0 * 1, so 150 and finally -150. From the third
        // decimal on scale is 0, so further digits are read but cut off: "0.259" gives 25.
        for (; i < comment.size() && std::isdigit((unsigned char)comment[i]); ++i, scale /= 10)
            hundredths += (comment[i] - '0') * scale;
        if (i == fraction) return false;
    }
    // The number ends the word or is followed by its depth: "0.52s" is a time, not a score.
    if (i < comment.size() && comment[i] != '/' && comment[i] != ',' &&
        !std::isspace((unsigned char)comment[i]))
        return false;
    centipawns = int(negative ? -hundredths : hundredths);
    return true;
}

// Overwrites the stop flags and limits of the search it is given, so a caller has to set its own
// again before a normal search.
bool isQuietPosition(Search& search, Move played) {
    Position& pos = search.position;
    if (pos.inCheck() || isTactical(played)) return false;
    // No limit may cut the quiescence search short: every line in it only captures, so it
    // ends on its own.
    search.flags.store(0, std::memory_order_relaxed);
    search.limits = SearchLimits();
    search.limits.infinite = true;
    search.holdStops = false;
    const int staticEval = evaluate(*search.attackMaps, pos);
    // The full window makes the result a score instead of a bound, which the comparison for
    // equality needs. Both values are from the side to move's view.
    return search.quiescence(-MateValue, MateValue, 0) == staticEval;
}
