/*
 * Loads files of fixed-size position records into one byte array, refuses records that do not
 * decode, and sorts the record numbers into training and validation lists. Each file is read,
 * measured and checked before the next is opened; the split runs once, after all of them. Checking
 * and hashing are shared out by worker number, and each worker writes only its own slots, so no
 * lock is needed. A failed load may leave records in the byte array without having rebuilt the
 * lists.
 */
#include "train/data.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "train/workers.h"

namespace {

// The first record in [first, last) that does not decode, or `last` when all do. The range is
// cut into one share per worker; the lowest bad record of the lowest share wins.
size_t firstBadRecord(TrainWorkers& workers, const std::vector<uint8_t>& bytes, size_t first,
                      size_t last) {
    // `last` stands for "none found", so the minimum is `last` exactly when every share is good.
    std::vector<size_t> bad(size_t(workers.count()), last);
    const size_t count = last - first;
    workers.run([&](int w) {
        // Multiplying before dividing makes neighbouring shares meet with no gap or overlap: 10
        // records over 4 workers give 0-2, 2-5, 5-7 and 7-10, ends excluded.
        const size_t from = first + count * size_t(w) / size_t(workers.count());
        const size_t to = first + count * size_t(w + 1) / size_t(workers.count());
        DataPosition position;
        for (size_t i = from; i < to; ++i)
            if (!decodeDataRecord(bytes.data() + i * DATA_RECORD_BYTES, position)) {
                bad[size_t(w)] = i;
                return;
            }
    });
    return *std::min_element(bad.begin(), bad.end());
}

bool appendFile(const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code failed;
    const auto size = std::filesystem::file_size(name, failed);
    std::FILE* file = failed ? nullptr : std::fopen(name.c_str(), "rb");
    if (!file) {
        error = "cannot read " + name + ": " + (failed ? failed.message() : std::strerror(errno));
        return false;
    }
    // Read in place, in the room reserved for all the files.
    const size_t start = bytes.size();
    bytes.resize(start + size_t(size));
    const size_t got = std::fread(bytes.data() + start, 1, size_t(size), file);
    // A file that shrank gives a short count, one that grew still has a byte to give, and ferror
    // separates a true end from a read error, which also returns EOF.
    const bool whole = got == size_t(size) && std::fgetc(file) == EOF && !std::ferror(file);
    std::fclose(file);
    if (!whole) {
        error = "cannot read " + name + " whole (it changed while being read?)";
        return false;
    }
    // Records of the next file start where this one ends, so a partial record here would shift all
    // that follow.
    if (size % DATA_RECORD_BYTES) {
        error = name + ": " + std::to_string(size) + " bytes, not a whole number of " +
                std::to_string(DATA_RECORD_BYTES) + "-byte records";
        return false;
    }
    return true;
}

bool checkRecords(TrainWorkers& workers, const std::vector<uint8_t>& bytes, size_t first,
                  const std::string& source, std::string& error) {
    const size_t last = bytes.size() / DATA_RECORD_BYTES;
    const size_t bad = firstBadRecord(workers, bytes, first, last);
    if (bad == last) return true;
    // `first` counts the records of earlier files: with first = 1000 and bad = 1007, the message
    // names record 7 of this file.
    error = source + ": record " + std::to_string(bad - first) + " is no valid position record";
    return false;
}

void split(TrainWorkers& workers, TrainingData& data) {
    // Bytes and not vector<bool>, whose packed bits neighbouring workers could not write at the
    // same time.
    std::vector<uint8_t> held(data.size());
    workers.run([&](int w) {
        const size_t from = held.size() * size_t(w) / size_t(workers.count());
        const size_t to = held.size() * size_t(w + 1) / size_t(workers.count());
        for (size_t i = from; i < to; ++i)
            held[i] = isValidationRecord(data.record(uint32_t(i)));
    });
    data.training.clear();
    data.validation.clear();
    // Done on one thread in ascending order, so the lists do not depend on the number of workers.
    for (size_t i = 0; i < held.size(); ++i)
        (held[i] ? data.validation : data.training).push_back(uint32_t(i));
}

}  // namespace

bool isValidationRecord(const uint8_t record[DATA_RECORD_BYTES]) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, then a finaliser for the low digits
    for (int i = 0; i < DATA_RECORD_BYTES; ++i)
        hash = (hash ^ record[i]) * 1099511628211ull;
    // In the loop above, the hash's lowest bit depends only on the lowest bits of the input bytes,
    // and it decides the parity of `hash % 10`. The shifts bring higher bits down into it.
    hash = (hash ^ (hash >> 31)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
    return hash % 10 == 0;
}

bool loadTrainingData(const std::vector<std::string>& files, TrainWorkers& workers,
                      TrainingData& data, std::string& error) {
    data.bytes.clear();
    // Room for everything at once: growing 1.6 GB step by step would need twice that.
    size_t total = 0;
    for (const std::string& name : files) {
        std::error_code failed;
        const auto size = std::filesystem::file_size(name, failed);
        // A file whose size cannot be had is passed over here; appendFile meets the same error and
        // reports it.
        if (!failed) total += size_t(size);
    }
    data.bytes.reserve(total);
    for (const std::string& name : files) {
        const size_t first = data.size();
        if (!appendFile(name, data.bytes, error)) return false;
        if (!checkRecords(workers, data.bytes, first, name, error)) return false;
    }
    // Must precede split, which narrows record numbers to 32 bits.
    if (data.size() > UINT32_MAX) {
        error = "more than 2^32 records";
        return false;
    }
    split(workers, data);
    return true;
}

bool splitTrainingData(TrainWorkers& workers, TrainingData& data, const std::string& source,
                       std::string& error) {
    // size() rounds down, so a partial record at the end would otherwise go unnoticed.
    if (data.bytes.size() % DATA_RECORD_BYTES) {
        error = source + ": not a whole number of records";
        return false;
    }
    if (!checkRecords(workers, data.bytes, 0, source, error)) return false;
    split(workers, data);
    return true;
}
