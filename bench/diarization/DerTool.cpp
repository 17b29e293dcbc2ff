// der: the diarization error rate of a hypothesis RTTM against a reference RTTM, scored on a
// 10 ms grid with the package's own error-rate code, printed as one JSON line whose figures
// are fractions of the reference speech time:
//
//   der REFERENCE.rttm HYPOTHESIS.rttm [--collar SECONDS]
//   {"der":0.125,"miss":0.05,"falseAlarm":0.025,"confusion":0.05}
//
// Recordings are matched by their file field; each is scored on its own and the seconds are
// summed, so a recording found in one file only counts as all missed or all false alarm.
// A reference without speech to score makes every rate 0, which would read as a perfect
// score: the line then also gives the false-alarm seconds, and standard error says so.
//
//   {"der":0,"miss":0,"falseAlarm":0,"confusion":0,"referenceSpeech":0,"falseAlarmSeconds":5}
//
// Bad arguments, a collar beyond the times a file may hold, or an unreadable or malformed
// file print one line on standard error and exit with 2.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"
#include "Rivulet/diarization/scoring/RttmReader.hpp"
#include "bench/support/ProgramArguments.hpp"

namespace {

constexpr double kFrameStep = 0.01;

struct Totals {
  double miss = 0, falseAlarm = 0, confusion = 0, reference = 0;
};

int usage(const char* message) {
  std::fprintf(stderr, "der: %s\nusage: der REFERENCE.rttm HYPOTHESIS.rttm [--collar SECONDS]\n", message);
  return 2;
}

Totals score(const std::vector<rivulet::RttmReader::Recording>& reference,
             const std::vector<rivulet::RttmReader::Recording>& hypothesis, double collar) {
  std::map<std::string, std::vector<rivulet::DERSpeakerSegment>> refs, hyps;
  std::vector<std::string> files;
  for (const auto& recording : reference) {
    files.push_back(recording.file);
    refs[recording.file] = recording.segments;
  }
  for (const auto& recording : hypothesis) {
    if (!refs.contains(recording.file)) files.push_back(recording.file);
    hyps[recording.file] = recording.segments;
  }
  Totals totals;
  for (const auto& file : files) {
    const auto result = rivulet::DiarizationDER::compute(refs[file], hyps[file], kFrameStep, collar);
    totals.miss += result.miss;
    totals.falseAlarm += result.falseAlarm;
    totals.confusion += result.confusion;
    totals.reference += result.totalRefSpeech;
  }
  return totals;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: der REFERENCE.rttm HYPOTHESIS.rttm [--collar SECONDS]\n", {"--collar"}},
          std::cout, std::cerr))
    return *status;
  std::vector<std::string_view> positional;
  double collar = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--collar") {
      if (i + 1 >= argc) return usage("--collar needs a number of seconds");
      const std::string_view text = argv[++i];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), collar);
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(collar) || collar < 0 ||
          collar > rivulet::RttmReader::kMaxSeconds)
        return usage("--collar needs a number of seconds, from 0 to 10000000");
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) return usage("two RTTM files are needed");
  try {
    const auto reference = rivulet::RttmReader::read(std::string(positional[0]));
    const auto hypothesis = rivulet::RttmReader::read(std::string(positional[1]));
    const Totals totals = score(reference, hypothesis, collar);
    const auto fraction = [&](double seconds) {
      return totals.reference > 0 ? seconds / totals.reference : 0.0;
    };
    nlohmann::ordered_json line;
    line["der"] = fraction(totals.confusion + (totals.falseAlarm + totals.miss));
    line["miss"] = fraction(totals.miss);
    line["falseAlarm"] = fraction(totals.falseAlarm);
    line["confusion"] = fraction(totals.confusion);
    if (!(totals.reference > 0)) {
      line["referenceSpeech"] = 0;
      line["falseAlarmSeconds"] = totals.falseAlarm;
      std::fprintf(stderr,
                   "der: the reference holds no speech to score, so every rate is 0; the hypothesis has "
                   "%g s of false alarm\n",
                   totals.falseAlarm);
    }
    std::printf("%s\n", line.dump().c_str());
    return 0;
  } catch (const rivulet::Error& error) {
    std::fprintf(stderr, "der: %s\n", error.what());
    return 2;
  }
}
