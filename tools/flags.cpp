/*
 * Turns the text of a flag's value into a checked number or choice. Each reader parses the whole
 * text, tests it against the limits and writes the caller's variable only on success, so a default
 * set beforehand survives a refusal. The number readers report a bad value themselves through one
 * shared helper, while the evaluation choice leaves the message to its caller.
 */
#include "tools/flags.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The result is always false, so a reader can report and fail in one return statement.
bool refuse(const char* command, const char* flag, const char* text, const std::string& wanted) {
    std::fprintf(stderr, "drelva-util %s: %s needs %s, not \"%s\"\n", command, flag, wanted.c_str(),
                 text);
    return false;
}

}  // namespace

bool readWholeFlag(const char* command, const char* flag, const char* text, uint64_t min,
                   uint64_t max, uint64_t& value) {
    std::string wanted = "a whole number";
    if (max != NO_FLAG_MAX)
        wanted += " from " + std::to_string(min) + " to " + std::to_string(max);
    else if (min > 0)
        wanted += " of at least " + std::to_string(min);
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge value. This
    // test stops those and the empty text.
    if (text[0] < '0' || text[0] > '9') return refuse(command, flag, text, wanted);
    char* end = nullptr;
    errno = 0;
    const unsigned long long read = std::strtoull(text, &end, 10);
    // On overflow strtoull returns the largest value, which would pass when max is NO_FLAG_MAX;
    // only errno tells the two apart.
    if (*end != '\0' || errno == ERANGE || read < min || read > max)
        return refuse(command, flag, text, wanted);
    value = read;
    return true;
}

bool readWholeFlag(const char* command, const char* flag, const char* text, int min, int max,
                   int& value) {
    uint64_t read = 0;
    if (!readWholeFlag(command, flag, text, uint64_t(min), uint64_t(max), read)) return false;
    // The range check has already kept read at or below max, an int, so the cast loses nothing.
    value = int(read);
    return true;
}

bool readRealFlag(const char* command, const char* flag, const char* text, double min,
                  bool minExcluded, double& value) {
    const std::string wanted =
        std::string("a number ") + (minExcluded ? "above " : "of at least ") + [min] {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", min);
            return std::string(buffer);
        }();
    char* end = nullptr;
    const double read = std::strtod(text, &end);
    if (end == text || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' ||
        !std::isfinite(read) || read < min || (minExcluded && read == min))
        return refuse(command, flag, text, wanted);
    value = read;
    return true;
}

bool readEvalChoice(const char* text, bool& network) {
    const std::string word = text;
    if (word != "classical" && word != "network") return false;
    network = word == "network";
    return true;
}
