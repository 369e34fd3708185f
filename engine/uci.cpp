// The uci answer and the options.
#include "engine/uci.h"

#include <algorithm>

#include "control/threads.h"
#include "engine/commands.h"
#include "engine/parsing.h"
#include "io/lines.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"

namespace {

#ifdef DRELVA_POPCNT
constexpr const char* BuildSuffix = " 64 POPCNT";
#else
constexpr const char* BuildSuffix = " 64";
#endif

std::string joinTokens(const std::vector<std::string>& tokens, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        if (i > from) text += ' ';
        text += tokens[i];
    }
    return text;
}

}  // namespace

void uciCommand() {
    sendLine(std::string("id name Drelva ") + EngineVersion + BuildSuffix);
    sendLine("id author Halvmark");
    sendLine("option name Hash type spin default 128 min 1 max 1048576");
    sendLine("option name Threads type spin default 1 min 1 max 1024");
    sendLine("option name SyzygyPath type string default <empty>");
    sendLine("option name SyzygyProbeDepth type spin default 1 min 1 max 128");
    sendLine("option name Ponder type check default false");
    sendLine("option name Skill Level type spin default 20 min 0 max 20");
    sendLine("option name MultiPV type spin default 1 min 1 max 256");
    sendLine("option name Move Overhead type spin default 0 min 0 max 5000");
    sendLine("option name Clear Hash type button");
    sendLine("option name UCI_Chess960 type check default false");
    sendLine("option name UCI_LimitStrength type check default false");
    sendLine("option name UCI_Elo type spin default " + std::to_string(DEFAULT_ELO) + " min " +
             std::to_string(MIN_ELO) + " max " + std::to_string(MAX_ELO));
    sendLine("option name UCI_ShowWDL type check default false");
    sendLine("uciok");
}

void setOptionCommand(MainSearch& main, const std::vector<std::string>& tokens) {
    // A button carries no value: "setoption name Clear Hash".
    if (tokens.size() >= 4 && tokens[1] == "name" && tokens[2] == "Clear" && tokens[3] == "Hash" &&
        (tokens.size() == 4 || tokens[4] == "value")) {
        waitForSearchEnd(main);
        transTable.clear(int(main.threads.threadCount()));
        return;
    }
    if (tokens.size() < 5 || (tokens[1] != "name" && tokens[3] != "value")) {
        sendLine("Fatal error: invalid parameters for setoption command");
        return;
    }
    // The name runs up to the first later "value" that has a value after it; names with
    // spaces ("Skill Level") come out joined by single spaces.
    size_t valueAt = 3;
    while (valueAt < tokens.size() && tokens[valueAt] != "value")
        ++valueAt;
    std::string name;
    size_t valueIndex;
    if (valueAt + 1 < tokens.size()) {
        name = joinTokens(tokens, 2, valueAt);
        valueIndex = valueAt + 1;
    } else {
        name = tokens[2];
        valueIndex = 4;
    }
    const std::string& value = tokens[valueIndex];
    const int32_t number = parseInteger(value);
    waitForSearchEnd(main);

    if (name == "Hash") {
        // Megabytes fit a 32-bit value, so the byte count cannot overflow.
        if (!transTable.resize(int64_t(number), int(main.threads.threadCount()))) {
            sendLine("Fatal error: unable to allocate memory for transposition table");
            endProcess(1);
        }
    } else if (name == "Threads") {
        if (number < 1 || number > 1024)
            sendLine("Unable set threads value. Make sure number is correct");
        else if (!main.threads.resize(uint32_t(number - 1)))
            sendLine("Unable to start " + std::to_string(number) +
                     " threads: out of memory or threads; Threads stays " +
                     std::to_string(main.threads.threadCount()));
    } else if (name == "Skill Level") {
        if (number > 20)
            sendLine("Unable set level value. Make sure number is correct");
        else
            main.skillOption = number;
    } else if (name == "SyzygyPath") {
        // A directory name may contain spaces: the whole rest of the line is the path.
        initTablebases(joinTokens(tokens, valueIndex, tokens.size()));
    } else if (name == "SyzygyProbeDepth") {
        main.probeDepth = number;
    } else if (name == "Ponder") {
        // Pondering is driven by "go ponder" and "ponderhit" alone.
    } else if (name == "MultiPV") {
        main.multiPV = std::clamp(number, 1, MAX_MULTIPV);
    } else if (name == "Move Overhead") {
        main.moveOverhead = uint32_t(std::clamp(number, 0, MAX_MOVE_OVERHEAD));
    } else if (name == "UCI_Chess960") {
        // Read by the next position command; a value other than true or false changes nothing.
        if (value == "true")
            main.chess960 = true;
        else if (value == "false")
            main.chess960 = false;
    } else if (name == "UCI_LimitStrength") {
        // As UCI_Chess960: only true or false change it.
        if (value == "true")
            main.limitStrength = true;
        else if (value == "false")
            main.limitStrength = false;
    } else if (name == "UCI_Elo") {
        main.uciElo = std::clamp(number, MIN_ELO, MAX_ELO);
    } else if (name == "UCI_ShowWDL") {
        if (value == "true")
            main.showWDL = true;
        else if (value == "false")
            main.showWDL = false;
    } else {
        sendLine("Unknown option " + name);
        return;
    }
    // An Elo level searches at full strength and weakens by its own means; without one the
    // Skill Level option decides. Both take effect at the next go.
    if (name == "Skill Level" || name == "UCI_LimitStrength")
        main.skillLevel.store(main.limitStrength ? 20 : main.skillOption,
                              std::memory_order_relaxed);
}
