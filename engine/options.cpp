// The option table and the functions that apply each option.
#include "engine/options.h"

#include <algorithm>

#include "control/threads.h"
#include "io/lines.h"
#include "nnue/network.h"
#include "search/transposition.h"
#include "tablebase/tablebase.h"

namespace {

void applyHash(MainSearch& main, const OptionValue& value) {
    // Megabytes fit a 32-bit value, so the byte count cannot overflow.
    if (!transTable.resize(int64_t(value.number), int(main.threads.threadCount()))) {
        sendLine("Fatal error: unable to allocate memory for transposition table");
        endProcess(1);
    }
}

void applyThreads(MainSearch& main, const OptionValue& value) {
    if (!main.threads.resize(uint32_t(value.number - 1)))
        sendLine("Unable to start " + std::to_string(value.number) +
                 " threads: out of memory or threads; Threads stays " +
                 std::to_string(main.threads.threadCount()));
}

void applySyzygyPath(MainSearch&, const OptionValue& value) { initTablebases(value.line); }

void applySyzygyProbeDepth(MainSearch& main, const OptionValue& value) {
    main.probeDepth = value.number;
}

// Pondering is driven by "go ponder" and "ponderhit" alone.
void applyPonder(MainSearch&, const OptionValue&) {}

// An Elo level searches at full strength and weakens by its own means; without one the
// Skill Level option decides. Both take effect at the next go.
void followStrengthOptions(MainSearch& main) {
    main.skillLevel.store(main.limitStrength ? MaxSkillLevel : main.skillOption,
                          std::memory_order_relaxed);
}

void applySkillLevel(MainSearch& main, const OptionValue& value) {
    main.skillOption = value.number;
    followStrengthOptions(main);
}

// As UCI_Chess960: only true or false change it.
void applyLimitStrength(MainSearch& main, const OptionValue& value) {
    if (value.word == "true")
        main.limitStrength = true;
    else if (value.word == "false")
        main.limitStrength = false;
    followStrengthOptions(main);
}

void applyElo(MainSearch& main, const OptionValue& value) { main.uciElo = value.number; }

void applyMultiPV(MainSearch& main, const OptionValue& value) { main.multiPV = value.number; }

void applyMoveOverhead(MainSearch& main, const OptionValue& value) {
    main.moveOverhead = uint32_t(value.number);
}

void applyClearHash(MainSearch& main, const OptionValue&) {
    transTable.clear(int(main.threads.threadCount()));
}

// Read by the next position command; a value other than true or false changes nothing.
void applyChess960(MainSearch& main, const OptionValue& value) {
    if (value.word == "true")
        main.chess960 = true;
    else if (value.word == "false")
        main.chess960 = false;
}

// Info lines carry "wdl W D L" from the next search on; only true or false change it.
void applyShowWDL(MainSearch& main, const OptionValue& value) {
    if (value.word == "true")
        main.showWDL = true;
    else if (value.word == "false")
        main.showWDL = false;
}

// Searches at full strength evaluate with the network from the next go on; only true or
// false change it.
void applyUseNetwork(MainSearch&, const OptionValue& value) {
    if (value.word == "true")
        setNetworkEnabled(true);
    else if (value.word == "false")
        setNetworkEnabled(false);
}

// A network file, or "<empty>" (or nothing) for the built-in one. A file that cannot be used
// is named with the reason, and the network in use stays.
void applyEvalFile(MainSearch&, const OptionValue& value) {
    sendLine("info string " + loadEvalFile(value.line));
}

using Type = OptionType;
constexpr OutOfRange Keep = OutOfRange::Keep, Clamp = OutOfRange::Clamp,
                     Refuse = OutOfRange::Refuse;

}  // namespace

const Option Options[] = {
    {"Hash", Type::Spin, "", 128, 1, 1048576, Keep, Keep, nullptr, applyHash},
    {"Threads", Type::Spin, "", 1, 1, 1024, Refuse, Refuse,
     "Unable set threads value. Make sure number is correct", applyThreads},
    {"SyzygyPath", Type::String, "<empty>", 0, 0, 0, Keep, Keep, nullptr, applySyzygyPath},
    {"SyzygyProbeDepth", Type::Spin, "", 1, 1, 128, Keep, Keep, nullptr, applySyzygyProbeDepth},
    {"Ponder", Type::Check, "false", 0, 0, 0, Keep, Keep, nullptr, applyPonder},
    // Every level below 0 plays as level 0 (maxDepthForSkill).
    {"Skill Level", Type::Spin, "", MaxSkillLevel, 0, MaxSkillLevel, Keep, Refuse,
     "Unable set level value. Make sure number is correct", applySkillLevel},
    {"MultiPV", Type::Spin, "", 1, 1, MAX_MULTIPV, Clamp, Clamp, nullptr, applyMultiPV},
    {"Move Overhead", Type::Spin, "", 0, 0, MAX_MOVE_OVERHEAD, Clamp, Clamp, nullptr,
     applyMoveOverhead},
    {"Clear Hash", Type::Button, "", 0, 0, 0, Keep, Keep, nullptr, applyClearHash},
    {"UCI_Chess960", Type::Check, "false", 0, 0, 0, Keep, Keep, nullptr, applyChess960},
    {"UCI_LimitStrength", Type::Check, "false", 0, 0, 0, Keep, Keep, nullptr, applyLimitStrength},
    {"UCI_Elo", Type::Spin, "", DEFAULT_ELO, MIN_ELO, MAX_ELO, Clamp, Clamp, nullptr, applyElo},
    {"UCI_ShowWDL", Type::Check, "false", 0, 0, 0, Keep, Keep, nullptr, applyShowWDL},
    {"Use NNUE", Type::Check, "true", 0, 0, 0, Keep, Keep, nullptr, applyUseNetwork},
    {"EvalFile", Type::String, "<empty>", 0, 0, 0, Keep, Keep, nullptr, applyEvalFile},
};
const int OptionCount = int(sizeof Options / sizeof Options[0]);

std::string optionLine(const Option& option) {
    std::string line = std::string("option name ") + option.name + " type ";
    switch (option.type) {
    case Type::Spin:
        return line + "spin default " + std::to_string(option.defaultNumber) + " min " +
               std::to_string(option.min) + " max " + std::to_string(option.max);
    case Type::Check: return line + "check default " + option.defaultText;
    case Type::String: return line + "string default " + option.defaultText;
    case Type::Button: return line + "button";
    }
    return line;
}

const Option* findOption(const std::string& name) {
    for (const Option& option : Options)
        if (name == option.name) return &option;
    return nullptr;
}

void applyOption(MainSearch& main, const Option& option, OptionValue value) {
    if (option.type == Type::Spin) {
        const bool low = value.number<option.min, high = value.number> option.max;
        const OutOfRange rule = low ? option.below : high ? option.above : Keep;
        if (rule == Refuse) {
            sendLine(option.refusal);
            return;
        }
        if (rule == Clamp) value.number = std::clamp(value.number, option.min, option.max);
    }
    option.apply(main, value);
}

void applyOptionDefaults(MainSearch& main) {
    for (const Option& option : Options) {
        // A button has no value. The tables start released, which is what the string
        // default "<empty>" asks for; setting it would announce "Found 0 tablebases."
        if (option.type == Type::Button || option.type == Type::String) continue;
        const std::string word = option.type == Type::Spin ? std::to_string(option.defaultNumber)
                                                           : std::string(option.defaultText);
        applyOption(main, option, {option.defaultNumber, word, word});
    }
}
