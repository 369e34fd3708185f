// Training data in memory: every record of the input files kept as its raw 32 bytes (decoded
// again per batch, so 50 million positions take 1.6 GB), and the split into the training
// records and the held-out tenth.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "train/records.h"

struct TrainingData {
    std::vector<uint8_t> bytes;      // record after record
    std::vector<uint32_t> training;  // record numbers, in file order
    std::vector<uint32_t> validation;

    size_t size() const { return bytes.size() / DATA_RECORD_BYTES; }
    const uint8_t* record(uint32_t index) const {
        return bytes.data() + size_t(index) * DATA_RECORD_BYTES;
    }
};

struct TrainWorkers;

// Whether a record belongs to the held-out tenth: a hash of its 32 bytes alone, so the split
// depends neither on the order nor on the files the record came in.
bool isValidationRecord(const uint8_t record[DATA_RECORD_BYTES]);

// Appends the files' records and splits them. A file that cannot be read, whose size is no
// multiple of 32, or that holds a record decodeDataRecord refuses, fails the whole load with
// the file's name and the record's number (from 0) in `error`: such a file is not data.
bool loadTrainingData(const std::vector<std::string>& files, TrainWorkers& workers,
                      TrainingData& data, std::string& error);

// Validates and splits the records already in data.bytes; `error` names `source` and the
// first bad record. Used by loadTrainingData and by callers that build records in memory.
bool splitTrainingData(TrainWorkers& workers, TrainingData& data, const std::string& source,
                       std::string& error);
