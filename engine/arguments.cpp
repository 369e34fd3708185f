/*
 * Parses the weights flags into a WeightsArguments first, so that a second step can load the named
 * file and derive the evaluation tables from it.
 */
#include "engine/arguments.h"

#include <cstring>
#include <vector>

#include "eval/params.h"
#include "eval/tables.h"
#include "eval/weights_file.h"

bool takeWeightsArguments(int& argc, char** argv, WeightsArguments& args, std::string& error) {
    // kept never passes i, so compacting in place overwrites only entries already read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--allow-fixed") == 0) {
            args.allowFixed = true;
            continue;
        }
        const bool joined = std::strncmp(arg, "--weights=", 10) == 0;
        if (!joined && std::strcmp(arg, "--weights") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        // A missing next argument becomes an empty string, so the test below catches it together
        // with a bare "--weights=".
        const char* file = joined ? arg + 10 : (i + 1 < argc ? argv[++i] : "");
        if (*file == '\0') {
            error = "--weights needs a file name";
            return false;
        }
        // When the flag is repeated, the last file wins.
        args.file = file;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

bool applyWeightsArguments(const WeightsArguments& args, std::string& error) {
    if (args.file.empty()) return true;
    std::vector<int32_t> weights;
    if (!readWeightsFile(args.file, args.allowFixed, weights, error)) return false;
    deriveEvalTables(weights);
    return true;
}
