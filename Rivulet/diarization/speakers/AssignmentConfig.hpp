// The thresholds that decide whether a segment's embedding is assigned to a speaker and
// whether it may refine that speaker. A plain value.
#pragma once

namespace rivulet {

struct AssignmentConfig {
  float maxDistanceForAssignment = 0.65f;  // a distance below this may be assigned
  float maxDistanceForUpdate = 0.45f;      // at or below this it may also refine the speaker
  float minSpeakerDuration = 4.0f;         // seconds before refining, or founding, a speaker
  float minSegmentDuration = 1.0f;         // seconds before assigning outside the very close band

  // Workstation thresholds (0.65, 0.45, 4, 1); the preset this platform uses.
  static AssignmentConfig desktop() { return {0.65f, 0.45f, 4.0f, 1.0f}; }
  // Stricter assignment (0.55, 0.45, 4, 1), for the embedding models of small devices.
  static AssignmentConfig mobile() { return {0.55f, 0.45f, 4.0f, 1.0f}; }
  static AssignmentConfig current() { return desktop(); }
};

}  // namespace rivulet
