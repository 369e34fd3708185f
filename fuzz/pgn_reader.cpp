// libFuzzer target for the PGN reader and the replay of its games: any bytes. Every game the
// reader returns must have a number one above the last, keep within its capacity limits, and
// replay (or be refused) on a position that stays legal.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "control/search.h"
#include "engine/startup.h"
#include "search/transposition.h"
#include "tune/pgn.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

Search* setUp() {
    initGlobalTables();
    check(transTable.resize(1, 1));
    static std::unique_ptr<Search> search = std::make_unique<Search>();
    search->isMain = true;
    return search.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Search* search = setUp();
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    PgnReader reader(in);
    PgnGame game;
    int64_t expected = 1;
    while (reader.next(game)) {
        check(game.number == expected++);
        check(game.moves.size() <= size_t(MAX_GAME_PLIES));
        check(game.tags.size() <= size_t(MAX_TAGS));
        std::string error;
        replayGame(
            game, search->position,
            [&](Position& pos, Move move, int) {
                check(pos.king[White] != NoSquare && pos.king[Black] != NoSquare);
                check(!pos.isAttacked(pos.king[pos.side ^ 1], pos.side));
                isQuietPosition(*search, move);
            },
            error);
    }
    check(reader.bytesRead() == size);
    std::fclose(in);
    return 0;
}
