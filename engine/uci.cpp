// The uci answer and the options.
#include "engine/uci.h"

#include "control/threads.h"
#include "engine/commands.h"
#include "engine/options.h"
#include "engine/parsing.h"
#include "io/lines.h"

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

// A button carries no value ("setoption name Clear Hash"): its name fills the rest of the
// line, or is followed by "value" and whatever comes after.
const Option* buttonNamed(const std::vector<std::string>& tokens) {
    for (int k = 0; k < OptionCount; ++k) {
        const Option& option = Options[k];
        if (option.type != OptionType::Button) continue;
        const std::vector<std::string> words = tokenize(option.name, " ");
        size_t i = 0;
        while (i < words.size() && 2 + i < tokens.size() && tokens[2 + i] == words[i])
            ++i;
        const size_t end = 2 + words.size();
        if (i == words.size() && (tokens.size() == end || tokens[end] == "value")) return &option;
    }
    return nullptr;
}

}  // namespace

void uciCommand() {
    sendLine(std::string("id name Drelva ") + EngineVersion + BuildSuffix);
    sendLine("id author Halvmark");
    for (int k = 0; k < OptionCount; ++k)
        sendLine(optionLine(Options[k]));
    sendLine("uciok");
}

void setOptionCommand(MainSearch& main, const std::vector<std::string>& tokens) {
    if (tokens.size() >= 3 && tokens[1] == "name") {
        if (const Option* button = buttonNamed(tokens)) {
            waitForSearchEnd(main);
            applyOption(main, *button, {0, "", ""});
            return;
        }
    }
    // Refused when too short, or when neither keyword stands where a one-word name puts them
    // ("setoption name N value V"). Not ||: a name of several words ("Skill Level") puts
    // "value" after tokens[3]; so a line with "value" in its place is read even when "name"
    // is misspelt.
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
    const std::string& word = tokens[valueIndex];
    waitForSearchEnd(main);

    const Option* option = findOption(name);
    if (!option) {
        sendLine("Unknown option " + name);
        return;
    }
    applyOption(main, *option,
                {parseInteger(word), word, joinTokens(tokens, valueIndex, tokens.size())});
}
