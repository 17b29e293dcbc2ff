// The diarization error rate of a hypothesis against a reference, with its parts in
// seconds and the speaker mapping it was scored under. A plain value.
#pragma once

#include <map>
#include <string>

namespace rivulet {

struct DERResult {
  // (confusion + (falseAlarm + miss)) / totalRefSpeech, or 0 without reference speech. A
  // ratio that can exceed 1.
  double der = 0;
  double confusion = 0;       // reference speech given to the wrong speaker
  double falseAlarm = 0;      // hypothesis speech beyond the reference speech
  double miss = 0;            // reference speech beyond the hypothesis speech
  double totalRefSpeech = 0;  // scored reference speaker time; overlaps count every speaker
  // Hypothesis label to the reference label it was matched with; unmatched labels are absent.
  std::map<std::string, std::string> mapping;
};

}  // namespace rivulet
