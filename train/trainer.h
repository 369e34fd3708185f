// Training the network on the CPU: the loss, its gradient, AdamW with a cosine schedule, and
// epochs of data-parallel minibatches that give the same network, bit for bit, for the same
// seed, data and thread count.
//
// Loss of one position: (sigmoid(cp / LOSS_SCALE) - target)^2 with cp the network's
// centipawns for the side to move and
//   target = lambda x result + (1 - lambda) x sigmoid(score / LOSS_SCALE),
// result 0, 0.5 or 1 from the side to move's view and score the search's centipawns.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "train/data.h"
#include "train/network.h"
#include "train/workers.h"

// Centipawns per unit of the logistic. At 400 a score of 400 cp means a 73% expectation,
// about what the engine's own results show; it equals NETWORK_SCALE, so the sigmoid's
// argument is the raw output.
constexpr float LOSS_SCALE = 400;

// AdamW's constants. Weight decay is decoupled (w -= rate x decay x w) and applies to w1 and
// w2, not to the biases.
constexpr float ADAM_BETA1 = 0.9f;
constexpr float ADAM_BETA2 = 0.999f;
constexpr float ADAM_EPSILON = 1e-8f;
constexpr float WEIGHT_DECAY = 0.01f;
// The cosine schedule ends at this share of the starting rate.
constexpr float FINAL_RATE_SHARE = 0.05f;

struct TrainSettings {
    int hidden = NETWORK_HIDDEN;  // a positive multiple of 32
    uint64_t seed = 1;
    int epochs = 20;
    int batch = 8192;
    float rate = 0.006f;   // AdamW's starting step
    float lambda = 0.25f;  // share of the game result in the target
};

// Everything an interrupted run needs to go on exactly as if it had not stopped.
struct TrainerState {
    TrainSettings settings;
    FloatNetwork net;
    FloatNetwork moment1, moment2;  // AdamW's running means of g and g^2, laid out as net
    uint64_t step = 0;              // minibatches done, all epochs together
    int epochsDone = 0;
};

TrainerState newTrainer(const TrainSettings& settings);

// The learning rate of minibatch `step` of `steps`:
//   rate x (s + (1 - s) x (1 + cos(pi x step / steps)) / 2),  s = FINAL_RATE_SHARE.
float scheduledRate(float rate, uint64_t step, uint64_t steps);

// The loss of one position under the float model.
double positionLoss(const FloatNetwork& net, const DataPosition& position, float lambda);

// The summed loss of the records and its gradient (summed too, laid out as net), on one
// thread, by the same code the training runs.
double lossGradient(const FloatNetwork& net, const TrainingData& data,
                    const std::vector<uint32_t>& records, float lambda, FloatNetwork& gradient);

// Mean loss over the records, forward only, on all workers.
double meanLoss(const FloatNetwork& net, const TrainingData& data,
                const std::vector<uint32_t>& records, float lambda, TrainWorkers& workers);

struct EpochProgress {
    size_t positions;  // trained on so far this epoch
    size_t total;      // this epoch's positions
    double loss;       // mean training loss so far this epoch
    double seconds;
};

struct EpochReport {
    double trainLoss;  // mean over the epoch's minibatches, as the weights moved
    double seconds;    // shuffling and training, not the validation
    double positionsPerSecond;
    float lastRate;
};

// One pass over data.training in an order drawn from the seed and the epoch's number, in
// minibatches of settings.batch: each worker takes a contiguous share of the minibatch into
// its own gradient buffers, the shares are summed in worker order, and AdamW takes a step.
// `progress` (may be empty) is called from the calling thread about every second.
EpochReport trainEpoch(TrainerState& state, const TrainingData& data, TrainWorkers& workers,
                       const std::function<void(const EpochProgress&)>& progress);
