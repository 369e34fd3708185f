// The trainer's checkpoint: float weights, AdamW's moments, the step and epoch counts, the
// seed and the other settings, so that a resumed run goes on exactly where one stopped. The
// floats are stored as the machine holds them; a checkpoint is for the machine that wrote it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "train/trainer.h"

std::vector<uint8_t> checkpointBytes(const TrainerState& state);
// False, with the reason, for a file of another kind or version, a wrong size or checksum.
bool parseCheckpoint(const std::vector<uint8_t>& bytes, TrainerState& state, std::string& error);

// Written whole (io/whole_file.h); read back in full.
bool writeCheckpoint(const TrainerState& state, const std::string& path, std::string& error);
bool readCheckpoint(const std::string& path, TrainerState& state, std::string& error);
