// Medians of repeated runs, and figures beside their same-run baselines.
#include "bench/MedianReport.h"

#include <cstdio>

namespace bench {

namespace {

double Nanos(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return value;
        case benchmark::kMicrosecond: return value * 1e3;
        case benchmark::kMillisecond: return value * 1e6;
        case benchmark::kSecond: return value * 1e9;
    }
    return value;
}

std::string Format(double nanos) {
    char text[32];
    if (nanos >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", nanos / 1e6);
    } else if (nanos >= 1e3) {
        std::snprintf(text, sizeof text, "%.2f us", nanos / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", nanos);
    }
    return text;
}

}  // namespace

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
        Median m;
        // "units" is how many bytes, characters or screens one iteration handles.
        double units = 1;
        for (const auto& [name, counter] : run.counters) {
            m.counters[name] = counter.value;
            if (name == "units" && counter.value > 0) units = counter.value;
        }
        m.nanosPerUnit = Nanos(run.GetAdjustedRealTime(), run.time_unit) / units;
        medians_[run.run_name.function_name] = m;
    }
    ConsoleReporter::ReportRuns(runs);
}

void MedianReporter::PrintSummary(const std::vector<Pairing>& pairings) const {
    std::printf(
        "\n4. Output, in-process costs (Google Benchmark): medians of repeated runs, each "
        "beside its baseline\n");
    std::printf("  %-44s %12s   %-28s %12s %8s\n", "figure", "median", "baseline (same run)",
                "median", "ratio");
    for (const Pairing& p : pairings) {
        auto figure = medians_.find(p.figure);
        auto baseline = medians_.find(p.baseline);
        if (figure == medians_.end() || baseline == medians_.end()) continue;
        double ratio = baseline->second.nanosPerUnit > 0
                           ? figure->second.nanosPerUnit / baseline->second.nanosPerUnit
                           : 0;
        // A cost far below its baseline's reads as a share of it.
        std::printf(ratio < 0.1 ? "  %-44s %12s   %-28s %12s %7.4fx\n"
                                : "  %-44s %12s   %-28s %12s %7.1fx\n",
                    (p.figure + ", " + p.label).c_str(),
                    Format(figure->second.nanosPerUnit).c_str(), p.baseline.c_str(),
                    Format(baseline->second.nanosPerUnit).c_str(), ratio);
        auto sent = figure->second.counters.find("caller_bytes");
        if (sent != figure->second.counters.end()) {
            std::printf("  %-44s %12.0f\n", "    bytes to the caller per unit", sent->second);
        }
    }
}

}  // namespace bench
