// libFuzzer target for the position command: arbitrary FEN texts and move lists, applied to
// a main search object with one worker. After every command both objects must hold the same
// legal game, with both kings on the board and the undo stack within its bounds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "control/threads.h"
#include "engine/commands.h"
#include "engine/startup.h"

namespace {

MainSearch* setUp() {
    initGlobalTables();
    // The position command reports every rejected FEN; the reports are not what is under test.
    if (!std::freopen("/dev/null", "w", stdout)) return nullptr;
    static std::unique_ptr<MainSearch> main = std::make_unique<MainSearch>();
    main->position.setStart();
    main->threads.resize(1);
    return main.get();
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MainSearch* main = setUp();
    if (!main || size == 0) return 0;

    // The first byte picks how the rest is framed, so that the fuzzer reaches the move list
    // without having to find a valid FEN first.
    static const char* const Frames[] = {"position ", "position startpos moves ", "position fen ",
                                         "position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves "};
    std::string line = Frames[data[0] % 4];
    // Bit 2 of the same byte reads the position with Chess960 castling (UCI_Chess960).
    main->chess960 = (data[0] & 4) != 0;
    line.append(reinterpret_cast<const char*>(data + 1), size - 1);
    executeLine(*main, line.substr(0, line.find('\n')));

    const Position& pos = main->position;
    const Position& worker = main->threads.worker(0).position;
    check(pos.king[White] < 64 && pos.king[Black] < 64);
    check(pos.undoCount >= 0 && pos.undoCount <= HISTORY_LIMIT);
    check(worker.key() == pos.key());
    check(worker.undoCount == pos.undoCount);
    // Back to a known state, so that every input starts from the same place.
    executeLine(*main, "position startpos");
    return 0;
}
