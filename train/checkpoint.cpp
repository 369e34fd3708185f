/*
 * Flattens a trainer's whole state into one byte string, restores it from such a string, and moves
 * the string to and from disk. The layout is a magic, the settings and counters, three networks in
 * a row (weights, then the two moments) and a checksum over all that precedes it. No field is
 * tagged, so the order of the put calls and that of the Reader calls must match exactly. Parsing
 * fills a separate state and hands it over after the last check, so a refused checkpoint leaves
 * the caller's state as it was.
 */
#include "train/checkpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/whole_file.h"

namespace {

constexpr char CHECKPOINT_MAGIC[8] = {'D', 'R', 'N', 'N', 'T', 'R', 'N', '1'};

void put(std::vector<uint8_t>& out, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

template <typename T>
void putValue(std::vector<uint8_t>& out, T value) {
    put(out, &value, sizeof value);
}

// No lengths are written. The reader works them out from the settings' `hidden`, so the arrays
// must already have the sizes that value implies.
void putNetwork(std::vector<uint8_t>& out, const FloatNetwork& net) {
    put(out, net.w1.data(), net.w1.size() * sizeof(float));
    put(out, net.b1.data(), net.b1.size() * sizeof(float));
    put(out, net.w2.data(), net.w2.size() * sizeof(float));
    putValue(out, net.b2);
}

// Reads in order from a byte range; `failed` once a read ran past the end.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool failed = false;

    void get(void* data, size_t bytes) {
        // Compares against the bytes left, as forming a pointer past the end would be undefined.
        // `failed` is never cleared, so one test after a run of reads covers them all.
        if (size_t(end - at) < bytes) {
            failed = true;
            return;
        }
        std::memcpy(data, at, bytes);
        at += bytes;
    }
    template <typename T>
    T value() {
        // Zeroed first, so that a read past the end gives 0 and not an indeterminate value.
        T v{};
        get(&v, sizeof v);
        return v;
    }
    // Allocates from `hidden` before reading a byte, so the caller must have checked its range.
    void network(FloatNetwork& net, int hidden) {
        net.hidden = hidden;
        net.w1.resize(size_t(NETWORK_INPUTS) * size_t(hidden));
        net.b1.resize(size_t(hidden));
        net.w2.resize(2 * size_t(hidden));
        get(net.w1.data(), net.w1.size() * sizeof(float));
        get(net.b1.data(), net.b1.size() * sizeof(float));
        get(net.w2.data(), net.w2.size() * sizeof(float));
        net.b2 = value<float>();
    }
};

}  // namespace

std::vector<uint8_t> checkpointBytes(const TrainerState& state) {
    std::vector<uint8_t> out;
    const TrainSettings& s = state.settings;
    put(out, CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC);
    putValue<int32_t>(out, s.hidden);
    putValue<uint64_t>(out, s.seed);
    putValue<int32_t>(out, s.epochs);
    putValue<int32_t>(out, s.batch);
    putValue<float>(out, s.rate);
    putValue<float>(out, s.lambda);
    putValue<uint64_t>(out, state.step);
    putValue<int32_t>(out, state.epochsDone);
    putNetwork(out, state.net);
    putNetwork(out, state.moment1);
    putNetwork(out, state.moment2);
    // The size is taken before putValue appends, so the checksum does not cover itself.
    putValue<uint32_t>(out, networkChecksum(out.data(), out.size()));
    return out;
}

bool parseCheckpoint(const std::vector<uint8_t>& bytes, TrainerState& state, std::string& error) {
    // The extra 4 bytes are the checksum's; with them present, the `size() - 4` below cannot wrap.
    if (bytes.size() < sizeof CHECKPOINT_MAGIC + 4 ||
        std::memcmp(bytes.data(), CHECKPOINT_MAGIC, sizeof CHECKPOINT_MAGIC) != 0) {
        error = "not a trainer checkpoint";
        return false;
    }
    uint32_t stored;
    std::memcpy(&stored, bytes.data() + bytes.size() - 4, 4);
    if (networkChecksum(bytes.data(), bytes.size() - 4) != stored) {
        error = "checkpoint checksum";
        return false;
    }
    Reader in{bytes.data() + sizeof CHECKPOINT_MAGIC, bytes.data() + bytes.size() - 4};
    TrainerState s;
    s.settings.hidden = in.value<int32_t>();
    s.settings.seed = in.value<uint64_t>();
    s.settings.epochs = in.value<int32_t>();
    s.settings.batch = in.value<int32_t>();
    s.settings.rate = in.value<float>();
    s.settings.lambda = in.value<float>();
    s.step = in.value<uint64_t>();
    s.epochsDone = in.value<int32_t>();
    // Must come before the networks, whose allocations depend on `hidden`. For example 256 passes,
    // while 100 fails, as it leaves 4 over 32.
    if (in.failed || s.settings.hidden <= 0 || s.settings.hidden > 4096 || s.settings.hidden % 32 ||
        s.settings.batch <= 0) {
        error = "checkpoint settings out of range";
        return false;
    }
    in.network(s.net, s.settings.hidden);
    in.network(s.moment1, s.settings.hidden);
    in.network(s.moment2, s.settings.hidden);
    // Surplus bytes are refused as well as missing ones: the three networks must end just where
    // the checksum begins.
    if (in.failed || in.at != in.end) {
        error = "checkpoint size";
        return false;
    }
    state = std::move(s);
    return true;
}

bool writeCheckpoint(const TrainerState& state, const std::string& path, std::string& error) {
    const std::vector<uint8_t> bytes = checkpointBytes(state);
    return writeWholeFile(path, bytes.data(), bytes.size(), error);
}

bool readCheckpoint(const std::string& path, TrainerState& state, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    size_t got;
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart, before
    // fclose ends the use of the stream.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) {
        error = "cannot read " + path;
        return false;
    }
    if (!parseCheckpoint(bytes, state, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
