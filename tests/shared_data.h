// Where the shared reference data lies: DRELVA_SHARED_DIR in the environment, else the
// ../shared beside the project root that the build names. The tests and the benchmarks both
// find it here; nothing in this header needs GoogleTest.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>

// Path of a file under the shared reference data, or "" when it is not there.
inline std::string sharedFile(const std::string& relative) {
    const char* env = std::getenv("DRELVA_SHARED_DIR");
    std::string dir = env && *env ? env : DRELVA_SHARED_DIR;
    std::string path = dir + "/" + relative;
    std::ifstream probe(path);
    return probe ? path : std::string();
}

// Directory of the reference Syzygy tables, or "" when the shared data is absent.
inline std::string tableDirectory() {
    std::string probe = sharedFile("syzygy/KQvK.rtbw");
    return probe.empty() ? std::string() : probe.substr(0, probe.rfind('/'));
}
