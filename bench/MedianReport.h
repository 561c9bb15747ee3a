// A console reporter that also keeps the median of every benchmark and, at the end,
// prints each figure next to the baseline measured in the same run, with their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct Pairing {
    std::string figure;    // benchmark name
    std::string baseline;  // benchmark name of its baseline
    std::string label;     // what one unit is, e.g. "per byte to the caller"
};

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The table of figures against their baselines.
    void PrintSummary(const std::vector<Pairing>& pairings) const;

  private:
    struct Median {
        double nanosPerUnit = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Median> medians_;
};

}  // namespace bench
