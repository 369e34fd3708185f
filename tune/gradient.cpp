// Tracing positions into linear forms, their errors and gradient, and Adam on top.
#include "tune/gradient.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/tables.h"
#include "io/lines.h"
#include "search/limits.h"
#include "tune/pool.h"

namespace {

constexpr double Ln10 = 2.302585092994046;

// Runs body(begin, end, thread) on up to `threads` threads over equal slices of [0, n).
template <class Body>
void parallelFor(size_t n, int threads, const Body& body) {
    // Allows one thread per 256 items, plus one: 1000 items use at most 4 threads. The result is
    // at least 1 and never more than a positive request, so callers can size their per-thread
    // arrays by the requested count.
    threads = std::max(1, std::min(threads, int(n / 256) + 1));
    if (threads == 1) {
        body(size_t(0), n, 0);
        return;
    }
    // Thread t takes [n*t/threads, n*(t+1)/threads), so neighbouring slices meet without gap or
    // overlap: 1000 items on 3 threads give 0-333, 333-666 and 666-1000.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&body, n, t, threads] {
            body(n * size_t(t) / size_t(threads), n * size_t(t + 1) / size_t(threads), t);
        });
    for (std::thread& thread : pool)
        thread.join();
}

// The chunks of computeError: 12 of size / 12 each, then the remainder it leaves out (which
// the tuner still uses). Fewer than 12 records make one chunk.
std::vector<std::pair<size_t, size_t>> errorChunks(size_t n) {
    std::vector<std::pair<size_t, size_t>> chunks;
    // With 100 records c is 8: twelve chunks cover 0 to 96 and a last one covers 96 to 100.
    const size_t c = n / TUNING_WORKERS;
    if (c == 0) {
        if (n) chunks.push_back({0, n});
        return chunks;
    }
    for (size_t i = 0; i < size_t(TUNING_WORKERS); ++i)
        chunks.push_back({i * c, (i + 1) * c});
    if (n > TUNING_WORKERS * c) chunks.push_back({TUNING_WORKERS * c, n});
    return chunks;
}

// One thread's tools for tracing: a Position with its pawn table, the scratch records and a
// per-weight tally that is zero between positions.
struct Tracer {
    // Each worker owns one of these, so pawn table, scratch terms and tally need no locking.
    // touched lists the weights whose tally may be non-zero, which lets a position clear its tally
    // without scanning every weight.
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    AttackMaps maps;
    std::unique_ptr<EvalTerms> terms = std::make_unique<EvalTerms>();
    std::string fenText;
    std::vector<int32_t> counts = std::vector<int32_t>(WEIGHT_COUNT, 0);
    std::vector<int> touched;
};

// The positions and terms of one chunk; `first` counts from the chunk's own terms.
struct ChunkTrace {
    // A chunk is filled by a single worker, and its positions stay in record order.
    std::vector<TracedPosition> positions;
    std::vector<TracedTerm> terms;
    int64_t mismatches = 0;
};

// Phase 64 is all middlegame and phase 0 all endgame: mid 100, end 20 at phase 48 gives (4800 +
// 320) / 64 = 80. The division truncates towards zero, and the check in tracePosition needs
// exactly that rounding.
int blend(int64_t mid, int64_t end, int phase) {
    return int((mid * phase + end * (64 - phase)) / 64);
}

// One position: evaluate it with its terms listed, fold material and the frozen weights into
// the constants, merge repeated weights, and check the linear form against the evaluation.
bool tracePosition(Tracer& t, const TuningRecord& record, const std::vector<int32_t>& weights,
                   const TracedSet& set, ChunkTrace& out) {
    t.fenText.assign(record.fen);
    if (!t.pos->setFen(t.fenText)) rejectFen(t.fenText);
    int e = evaluate(t.maps, *t.pos, *t.terms);
    // evaluate answers for the side to move; the sign is turned so that e, like the traced totals,
    // is from White's view.
    if (t.pos->side == Black) e = -e;

    int64_t base[2] = {0, 0};
    t.touched.clear();
    bool described = true;
    for (int i = 0; i < t.terms->count; ++i) {
        const EvalTerm& term = t.terms->term[i];
        EntrySource source;
        // An entry that cannot be described is left out of the sums, but the flag makes the whole
        // position count as a mismatch.
        if (!describeTableEntry(term.entry, source)) {
            described = false;
            continue;
        }
        // An entry's value is its constant plus sign times its weights, so the constant is scaled
        // by the count alone and the sign enters only through n.
        base[0] += int64_t(term.count) * source.constant.mid;
        base[1] += int64_t(term.count) * source.constant.end;
        const int n = term.count * source.sign;
        // A negative index means that this half of the entry has no weight behind it.
        for (const int w : {source.mid, source.end}) {
            if (w < 0) continue;
            if (set.frozen[size_t(w)]) {
                // A frozen weight will not change, so its share joins the constant now and costs
                // nothing in later passes.
                base[set.isMid[size_t(w)] ? 0 : 1] += int64_t(n) * weights[size_t(w)];
            } else {
                // A tally that returns to zero and then moves again lists its weight twice. That
                // is harmless: the loop below clears the tally at the first copy, and the second
                // finds zero and is skipped.
                if (t.counts[size_t(w)] == 0) t.touched.push_back(w);
                t.counts[size_t(w)] += n;
            }
        }
    }

    TracedPosition p;
    p.result = float(record.result);
    p.phase = t.terms->trace.phase;
    p.baseMid = int32_t(base[0]);
    p.baseEnd = int32_t(base[1]);
    p.first = uint32_t(out.terms.size());
    // Sorting stores the terms by ascending weight, whatever order the evaluation listed them in.
    std::sort(t.touched.begin(), t.touched.end());
    int64_t sum[2] = {base[0], base[1]};
    for (const int w : t.touched) {
        const int n = t.counts[size_t(w)];
        // Cleared before the skip below, so the tally is all zero again for the next position.
        t.counts[size_t(w)] = 0;
        if (n == 0) continue;  // the same entry for both sides cancelled out
        out.terms.push_back({uint16_t(w), int16_t(n)});
        sum[set.isMid[size_t(w)] ? 0 : 1] += int64_t(n) * weights[size_t(w)];
    }
    p.count = uint32_t(out.terms.size() - p.first);
    out.positions.push_back(p);
    const ScorePair total = t.terms->trace.total;
    // Both halves are compared as well as the blended score, because truncation in the blend could
    // hide a small error in one of them.
    return described && sum[0] == total.mid && sum[1] == total.end &&
           blend(sum[0], sum[1], p.phase) == e;
}

// The result is measured against a logistic expectation: at e = 0 it is 0.5, so a win costs 0.25;
// with K = 1 and e = 400 it is about 0.909, and a win costs about 0.008.
double positionError(double result, int e, double K) {
    const double p = 1.0 / (1.0 + std::pow(10.0, -K * e / 400.0));
    return (result - p) * (result - p);
}

}  // namespace

// The returned set has the frozen weights' values baked into its constants. It may therefore be
// evaluated only with weights that keep those values; the free ones can take any.
TracedSet traceRecords(const std::vector<TuningRecord>& records,
                       const std::vector<int32_t>& weights, const std::vector<bool>& frozen,
                       int threads) {
    TracedSet set;
    set.frozen = frozen;
    // ParamTable alternates middlegame and endgame parameters, so the even entries mark the
    // middlegame weights.
    set.isMid.assign(WEIGHT_COUNT, 0);
    for (int k = 0; k < PARAM_COUNT; k += 2)
        for (int j = 0; j < ParamTable[k].length; ++j)
            set.isMid[size_t(ParamTable[k].offset + j)] = 1;

    const auto chunks = errorChunks(records.size());
    std::vector<ChunkTrace> traced(chunks.size());
    // Hands each chunk index to exactly one worker. A worker writes only to traced[c] of the
    // chunks it drew, so the results need no lock.
    std::atomic<size_t> next{0};
    const int workers = std::max(1, std::min(threads, int(chunks.size())));
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; ++t)
        pool.emplace_back([&] {
            Tracer tracer;
            for (size_t c; (c = next.fetch_add(1)) < chunks.size();) {
                // Every chunk starts from an empty pawn table, as in computeError.
                tracer.pos->clearPawnTable();
                ChunkTrace& out = traced[c];
                out.positions.reserve(chunks[c].second - chunks[c].first);
                for (size_t i = chunks[c].first; i < chunks[c].second; ++i)
                    if (!tracePosition(tracer, records[i], weights, set, out)) ++out.mismatches;
            }
        });
    for (std::thread& thread : pool)
        thread.join();

    size_t totalTerms = 0;
    for (const ChunkTrace& c : traced)
        totalTerms += c.terms.size();
    set.positions.reserve(records.size());
    set.terms.reserve(totalTerms);
    // Merging in chunk order puts the positions back in record order whichever thread finished
    // first, and chunkedTracedError relies on that to form the same chunks as the pool.
    for (ChunkTrace& c : traced) {
        const uint32_t offset = uint32_t(set.terms.size());
        for (TracedPosition p : c.positions) {
            // Turns the chunk's own index into one for the joint list: with 50 terms already
            // merged, a position starting at 3 now starts at 53.
            p.first += offset;
            set.positions.push_back(p);
        }
        set.terms.insert(set.terms.end(), c.terms.begin(), c.terms.end());
        set.mismatches += c.mismatches;
        // Frees each chunk once it has been copied, so the traced data is not held twice in full.
        c = ChunkTrace();
    }
    return set;
}

// Works in integers and blends with the same truncation as the evaluation, so the starting weights
// give back the exact score of every position that passed the check.
int tracedEval(const TracedSet& set, const TracedPosition& p, const std::vector<int32_t>& weights) {
    int64_t sum[2] = {p.baseMid, p.baseEnd};
    const TracedTerm* term = set.terms.data() + p.first;
    for (uint32_t i = 0; i < p.count; ++i)
        sum[set.isMid[term[i].weight] ? 0 : 1] += int64_t(term[i].count) * weights[term[i].weight];
    return blend(sum[0], sum[1], p.phase);
}

double tracedError(const TracedSet& set, const std::vector<int32_t>& weights, double K, int threads,
                   size_t first, size_t last) {
    // Clamping lets a caller pass any large end to mean the whole set; an empty range gives 0 and
    // avoids dividing by zero.
    last = std::min(last, set.positions.size());
    if (first >= last) return 0;
    // One slot per requested thread; slots that parallelFor leaves unused stay zero. Adding them
    // in slot order makes the total repeatable for a given thread count.
    std::vector<double> sums(size_t(std::max(threads, 1)), 0.0);
    parallelFor(last - first, threads, [&](size_t begin, size_t end, int t) {
        double sum = 0;
        for (size_t i = first + begin; i < first + end; ++i) {
            const TracedPosition& p = set.positions[i];
            sum += positionError(p.result, tracedEval(set, p, weights), K);
        }
        sums[size_t(t)] = sum;
    });
    double total = 0;
    for (double s : sums)
        total += s;
    return total / double(last - first);
}

double chunkedTracedError(const TracedSet& set, const std::vector<int32_t>& weights, double K,
                          int threads) {
    const size_t c = set.positions.size() / TUNING_WORKERS;
    if (c == 0) return 0;
    // Each chunk summed in order and divided by its size, then the means averaged in chunk
    // order, exactly as the pool does.
    double means[TUNING_WORKERS];
    // Threads draw chunks in any order, but each mean lands in its own slot, so neither timing nor
    // the number of threads affects the result.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, std::min(threads, TUNING_WORKERS)); ++t)
        pool.emplace_back([&] {
            for (int chunk; (chunk = next.fetch_add(1)) < TUNING_WORKERS;) {
                double sum = 0;
                for (size_t i = size_t(chunk) * c; i < size_t(chunk + 1) * c; ++i) {
                    const TracedPosition& p = set.positions[i];
                    sum += positionError(p.result, tracedEval(set, p, weights), K);
                }
                means[chunk] = sum / double(c);
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    double total = 0;
    for (const double mean : means)
        total += mean;
    return total / TUNING_WORKERS;
}

// Takes weights as doubles and blends without truncation, so that the error varies smoothly and
// has a useful gradient. The error it returns can thus differ slightly from tracedError, which
// uses whole weights.
double tracedGradient(const TracedSet& set, const std::vector<double>& weights, double K,
                      int threads, std::vector<double>& gradient) {
    const size_t n = set.positions.size();
    gradient.assign(WEIGHT_COUNT, 0.0);
    if (n == 0) return 0;
    const double a = K * Ln10 / 400.0;  // p = 1 / (1 + exp(-a e))
    const int slices = std::max(threads, 1);
    // Each thread sums into its own vector, so no two threads write to the same weight at once.
    std::vector<std::vector<double>> partial(static_cast<size_t>(slices));
    std::vector<double> errors(static_cast<size_t>(slices), 0.0);
    parallelFor(n, slices, [&](size_t begin, size_t end, int t) {
        std::vector<double>& g = partial[size_t(t)];
        g.assign(WEIGHT_COUNT, 0.0);
        double error = 0;
        for (size_t i = begin; i < end; ++i) {
            const TracedPosition& p = set.positions[i];
            const TracedTerm* term = set.terms.data() + p.first;
            double sum[2] = {double(p.baseMid), double(p.baseEnd)};
            for (uint32_t j = 0; j < p.count; ++j)
                sum[set.isMid[term[j].weight] ? 0 : 1] += term[j].count * weights[term[j].weight];
            const double e = (sum[0] * p.phase + sum[1] * (64 - p.phase)) / 64.0;
            const double prob = 1.0 / (1.0 + std::exp(-a * e));
            const double diff = p.result - prob;
            error += diff * diff;
            // d(error)/d(e), then d(e)/d(weight) = count x (phase or 64 - phase) / 64.
            const double de = -2.0 * diff * prob * (1.0 - prob) * a / 64.0;
            // Indexed by isMid, so the endgame factor comes first. For a won position with e = 0
            // and phase 64, diff and prob are 0.5 and a middlegame term of count 1 gets -0.25 * a:
            // negative, so the descent raises that weight.
            const double scale[2] = {de * (64 - p.phase), de * p.phase};
            for (uint32_t j = 0; j < p.count; ++j)
                g[term[j].weight] += scale[set.isMid[term[j].weight]] * term[j].count;
        }
        errors[size_t(t)] = error;
    });
    double error = 0;
    for (size_t t = 0; t < partial.size(); ++t) {
        error += errors[t];
        // parallelFor may start fewer threads than there are slices; the vectors of those that
        // never ran are empty and must not be indexed.
        if (partial[t].empty()) continue;
        for (int w = 0; w < WEIGHT_COUNT; ++w)
            gradient[size_t(w)] += partial[t][size_t(w)];
    }
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        gradient[size_t(w)] = set.frozen[size_t(w)] ? 0.0 : gradient[size_t(w)] / double(n);
    return error / double(n);
}

std::vector<double> weightEvidence(const TracedSet& set) {
    std::vector<double> evidence(WEIGHT_COUNT, 0.0);
    for (const TracedPosition& p : set.positions) {
        // At phase 48 a position adds 0.75 to each middlegame weight it uses and 0.25 to each
        // endgame weight. The clamp keeps the two shares between 0 and 1.
        const double share = std::clamp(p.phase, 0, 64) / 64.0;
        for (uint32_t j = 0; j < p.count; ++j) {  // each weight once per position
            const uint16_t w = set.terms[p.first + j].weight;
            evidence[w] += set.isMid[w] ? share : 1 - share;
        }
    }
    return evidence;
}

namespace {

// Rounds to the nearest second before splitting: 3725.4 becomes 01:02:05.
std::string clock(double seconds) {
    const int s = int(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    return text;
}

void printBar(int done, int total, double trainError, double holdOutError, double elapsed) {
    constexpr int Width = 30;
    // With 10 of 300 done, one of the 30 cells is filled. A total of zero shows a full bar and
    // avoids the division.
    const int filled = total ? done * Width / total : Width;
    std::string bar(size_t(filled), '#');
    bar.resize(Width, '.');
    // Assumes the remaining iterations take as long as those done: 2 seconds for 10 of 300 leaves
    // 58.
    const double eta = done ? elapsed * (total - done) / done : 0;
    char line[256];
    // The leading carriage return makes each bar overwrite the previous one, so the caller has to
    // send the newline after the last.
    std::snprintf(line, sizeof line,
                  "\r[%s] %3d%% %d/%d  train %.7f  hold-out %.7f  elapsed %s  ETA %s ", bar.c_str(),
                  total ? done * 100 / total : 100, done, total, trainError, holdOutError,
                  clock(elapsed).c_str(), clock(eta).c_str());
    sendText(line);
}

std::vector<int32_t> rounded(const std::vector<double>& weights) {
    std::vector<int32_t> result(weights.size());
    // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    for (size_t w = 0; w < weights.size(); ++w)
        result[w] = int32_t(std::lround(weights[w]));
    return result;
}

}  // namespace

// Full-batch Adam over the free weights. It works in doubles so that steps smaller than one add
// up, and rounds only for the hold-out display and the final result. training must have been
// traced with the same weights passed here, since its constants contain the frozen ones.
std::vector<int32_t> descend(const TracedSet& training, const std::vector<int32_t>& weights,
                             double K, const DescentSettings& settings, const TracedSet* holdOut,
                             DescentReport& report) {
    const std::vector<double> start(weights.begin(), weights.end());
    std::vector<double> w = start, m(WEIGHT_COUNT, 0.0), v(WEIGHT_COUNT, 0.0), gradient;
    const uint32_t startTime = getTickCount();
    double holdOutError = holdOut ? tracedError(*holdOut, weights, K, settings.threads) : 0;
    double power1 = 1, power2 = 1;

    for (int it = 0; it < settings.iterations; ++it) {
        const double error = tracedGradient(training, w, K, settings.threads, gradient);
        // Measured before this iteration's step, so the first entry is the error of the starting
        // weights.
        report.trainError.push_back(error);
        // Running powers of the two decay rates, for the bias correction below; they must advance
        // once per iteration, outside the weight loop.
        power1 *= settings.beta1;
        power2 *= settings.beta2;
        for (int i = 0; i < WEIGHT_COUNT; ++i) {
            if (training.frozen[size_t(i)]) continue;
            // The added term is the derivative of regularisation times the squared distance from
            // the start. It is zero at the starting weights and grows as a weight moves away,
            // pulling it back.
            const double g = gradient[size_t(i)] +
                             2 * settings.regularisation * (w[size_t(i)] - start[size_t(i)]);
            m[size_t(i)] = settings.beta1 * m[size_t(i)] + (1 - settings.beta1) * g;
            v[size_t(i)] = settings.beta2 * v[size_t(i)] + (1 - settings.beta2) * g * g;
            // Both averages begin at zero and are scaled up to make up for it. In the first
            // iteration mHat is g and vHat is g squared, so a weight moves by about the learning
            // rate whatever the size of its gradient.
            const double mHat = m[size_t(i)] / (1 - power1), vHat = v[size_t(i)] / (1 - power2);
            // The small constant keeps a weight whose gradient has been zero so far from dividing
            // zero by zero; it stays where it is.
            w[size_t(i)] -= settings.learningRate * mHat / (std::sqrt(vHat) + 1e-12);
        }
        const bool last = it + 1 == settings.iterations;
        // The hold-out error costs a full pass, so it is refreshed only every tenth iteration and
        // at the end: 25 iterations draw the bar at 10, 20 and 25.
        if (settings.progress && (it % 10 == 9 || last)) {
            // The hold-out error belongs to the rounded weights after this step, while the
            // training error beside it was measured before the step on unrounded ones.
            if (holdOut) holdOutError = tracedError(*holdOut, rounded(w), K, settings.threads);
            printBar(it + 1, settings.iterations, error, holdOutError,
                     (getTickCount() - startTime) / 1000.0);
        }
    }
    if (settings.progress) {
        sendText("\n");
    }
    report.seconds = (getTickCount() - startTime) / 1000.0;

    std::vector<int32_t> result = rounded(w);
    for (int i = 0; i < WEIGHT_COUNT; ++i)
        if (training.frozen[size_t(i)]) result[size_t(i)] = weights[size_t(i)];
    return result;
}

// The choice depends on the FEN text alone, so a position falls on the same side in every run and
// in whatever order the file lists it. Repeats of a FEN stay together, which keeps a training
// position from reappearing in the hold-out set.
bool isHoldOut(const TuningRecord& record) {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the FEN text
    for (const char* c = record.fen; *c; ++c)
        hash = (hash ^ uint8_t(*c)) * 1099511628211ULL;
    // Selects about a tenth; the exact share varies with the positions, and a small file may have
    // none held out.
    return hash % 10 == 0;
}

// Both outputs are emptied first and keep the order of the input, so the chunks formed from them
// are the same in every run.
void splitHoldOut(const std::vector<TuningRecord>& records, std::vector<TuningRecord>& training,
                  std::vector<TuningRecord>& holdOut) {
    training.clear();
    holdOut.clear();
    for (const TuningRecord& record : records)
        (isHoldOut(record) ? holdOut : training).push_back(record);
}
