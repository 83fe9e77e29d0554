/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "bench_arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// A whole positive number, or 0.
int PositiveWhole(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be used up, so "12x" gives 0, as do an empty text and 1000; 999 is the
    // largest value taken.
    return *end == 0 && value > 0 && value < 1000 ? static_cast<int>(value) : 0;
}

// A positive number of seconds up to `most`, or 0.
double PositiveSeconds(const char* text, double most) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The comparisons also turn away what strtod accepts as "nan" or "inf".
    return *end == 0 && value > 0 && value <= most ? value : 0;
}

// Whether `text` is a list of cores as taskset takes it: numbers and
// ranges of them, parted by commas.
bool IsCoreList(const std::string& text) {
    // The test for an empty text comes first because front() and back() need a character. "0,1"
    // and "4-5" pass; "4-" and ",1" don't.
    return !text.empty() && text.find_first_not_of("0123456789,-") == std::string::npos &&
           std::isdigit(static_cast<unsigned char>(text.front())) != 0 &&
           std::isdigit(static_cast<unsigned char>(text.back())) != 0;
}

}  // namespace

// Options are gathered into locals first and settled after the loop, so their order on the command
// line doesn't matter. On false, `arguments` may already be partly changed.
bool ParseBenchArguments(int argc, char** argv, const BenchArgumentRules& rules, BenchArguments& arguments) {
    static const option kOptions[] = {
        {"quick", no_argument, nullptr, 'q'},         {"runs", required_argument, nullptr, 'r'},
        {"seconds", required_argument, nullptr, 's'}, {"cores", required_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},          {nullptr, 0, nullptr, 0}};
    bool quick = false;
    int runs = 0;
    double seconds = 0;
    arguments.cores = rules.default_cores;
    for (int choice; (choice = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
        switch (choice) {
            case 'q':
                quick = true;
                break;
            case 'r':
                runs = PositiveWhole(optarg);
                // Zero marks bad input here, and further down it means the option wasn't given, so
                // it can't be a valid value.
                if (runs == 0) return false;
                break;
            case 's':
                seconds = PositiveSeconds(optarg, rules.most_seconds);
                if (seconds == 0) return false;
                break;
            case 'c':
                if (rules.default_cores.empty() || !IsCoreList(optarg)) return false;
                arguments.cores = optarg;
                break;
            // --help and -h land here with unknown options, so they return false like a usage
            // error.
            default:
                return false;
        }
    }
    // An explicit value wins, then --quick, then the default held on entry. "--runs=5 --quick"
    // gives 5 runs with the quick length.
    arguments.runs = runs > 0 ? runs : quick ? rules.quick_runs : arguments.runs;
    arguments.seconds = seconds > 0 ? seconds : quick ? rules.quick_seconds : arguments.seconds;
    arguments.sections.assign(rules.sections.size(), false);
    // getopt_long leaves optind at the first argument that isn't an option; from there on each
    // must be a section name.
    for (int i = optind; i < argc; ++i) {
        const auto named = std::find(rules.sections.begin(), rules.sections.end(), argv[i]);
        if (named == rules.sections.end()) return false;
        // The flags share their index with rules.sections, and naming a section twice changes
        // nothing.
        arguments.sections[static_cast<std::size_t>(std::distance(rules.sections.begin(), named))] = true;
    }
    if (std::none_of(arguments.sections.begin(), arguments.sections.end(), [](bool chosen) { return chosen; }))
        arguments.sections.assign(rules.sections.size(), true);
    return true;
}

// Where the file can't be read the three figures come out empty, with no error.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " (1, 5, 15 min)";
}
