// The UCI options, declared once: one row each with its name, type, default, range, what a
// value outside the range does, and the function that applies a value. The uci answer is
// printed from the table, setoption looks names up in it, and start-up applies its defaults.
#pragma once
#include <cstdint>
#include <string>

struct MainSearch;

// Largest Move Overhead in ms: five seconds covers the slowest server lag worth playing on.
constexpr int MAX_MOVE_OVERHEAD = 5000;

enum class OptionType { Spin, Check, String, Button };

// What a spin value on one side of the range becomes.
enum class OutOfRange {
    Keep,    // applied as given: the apply function decides (an allocation that fails, say)
    Clamp,   // moved to the nearest end of the range
    Refuse,  // the option's refusal line is printed and nothing changes
};

// A value as setoption gives it: the number read from the value word (0 if none), the word
// itself, and the rest of the line from it (a path may contain spaces).
struct OptionValue {
    int32_t number;
    std::string word;
    std::string line;
};

struct Option {
    const char* name;
    OptionType type;
    const char* defaultText;  // check and string: printed, and what start-up applies
    int32_t defaultNumber;    // spin: the same
    int32_t min;
    int32_t max;
    OutOfRange below = OutOfRange::Keep;
    OutOfRange above = OutOfRange::Keep;
    const char* refusal = nullptr;  // printed for a refused value
    void (*apply)(MainSearch& main, const OptionValue& value) = nullptr;
};

// The options in the order the uci answer lists them.
extern const Option Options[];
extern const int OptionCount;

// The option's line in the uci answer: "option name ... type ...".
std::string optionLine(const Option& option);

// The row of that name, or nullptr.
const Option* findOption(const std::string& name);

// Applies a value to the option: a spin value is first held against the range.
void applyOption(MainSearch& main, const Option& option, OptionValue value);

// Start-up: every option's default, as if set by setoption.
void applyOptionDefaults(MainSearch& main);
