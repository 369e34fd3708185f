/*
 * Parses a weights file line by line into a private vector, checking names, repeats, value counts,
 * number ranges and fixed weights as it goes. After the last line it looks for read errors and
 * missing parameters, and only then hands the vector to the caller. Evaluation tables are not
 * rebuilt here.
 */
#include "eval/weights_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "eval/params.h"

namespace {

int findParam(const std::string& name) {
    for (int p = 0; p < PARAM_COUNT; ++p)
        if (name == ParamTable[p].name) return p;
    return -1;
}

// The offset of parameter p, laid out from the lengths (valid before start-up as well).
int paramOffset(int p) {
    // With lengths 64, 64 and 8, parameter 2 starts at 128; parameter 0 starts at 0.
    int offset = 0;
    for (int k = 0; k < p; ++k)
        offset += ParamTable[k].length;
    return offset;
}

bool parseValue(const std::string& word, int32_t& value) {
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(word.c_str(), &end, 10);
    // Rejects words without digits ("abc"), trailing characters ("12x") and values beyond long
    // long.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE) return false;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = int32_t(parsed);
    return true;
}

}  // namespace

bool readWeightsFile(const std::string& path, bool allowFixed, std::vector<int32_t>& weights,
                     std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }

    std::vector<int32_t> read(WEIGHT_COUNT, 0);
    // Zero means not seen yet, which works because line numbers start at 1.
    std::vector<int> seenOnLine(PARAM_COUNT, 0);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        auto fail = [&](const std::string& why) {
            error = path + " line " + std::to_string(number) + ": " + why;
            return false;
        };
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) continue;  // a blank line

        const int p = findParam(name);
        if (p < 0) return fail("unknown parameter '" + name + "'");
        if (seenOnLine[p])
            return fail(name + " appears again (first on line " + std::to_string(seenOnLine[p]) +
                        ")");
        seenOnLine[p] = number;

        const int offset = paramOffset(p);
        const int length = ParamTable[p].length;
        int count = 0;
        for (std::string word; words >> word; ++count) {
            int32_t value = 0;
            if (!parseValue(word, value))
                return fail("'" + word + "' is not a 32-bit integer (value " +
                            std::to_string(count + 1) + " of " + name + ")");
            // Surplus values are counted but not stored: they would overwrite the next parameter
            // or run past the end, and the message below needs the true count.
            if (count < length) read[size_t(offset + count)] = value;
        }
        if (count != length)
            return fail(name + " has " + std::to_string(count) + " values; it needs " +
                        std::to_string(length));

        if (allowFixed) continue;
        // The count check has passed, so each slot compared here was filled from this line.
        for (int j = 0; j < length; ++j) {
            const int index = offset + j;
            if (isFixedWeight(index) && read[size_t(index)] != DefaultWeights[index])
                return fail(name + " value " + std::to_string(j + 1) + " is fixed at " +
                            std::to_string(DefaultWeights[index]) + " but the file has " +
                            std::to_string(read[size_t(index)]) +
                            " (--allow-fixed permits changing it)");
        }
    }
    // getline ends the loop on a read error as well as at the end of the file; without this test a
    // truncated read would be reported as a missing parameter.
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    // The order of lines is free, so absence is known only now; an empty file fails on the first
    // parameter.
    for (int p = 0; p < PARAM_COUNT; ++p)
        if (!seenOnLine[p]) {
            error = path + ": parameter " + ParamTable[p].name + " is missing";
            return false;
        }
    weights = std::move(read);
    return true;
}
