// Fixed values of the StyleTTS2 engine.
#pragma once

#include <array>

namespace rivulet::StyleTTS2Constants {

inline constexpr int sampleRate = 24000;  // output, and the rate reference audio is brought to
inline constexpr int hopSamples = 300;
inline constexpr int tailTrimSamples = 50;  // cut from the end of every synthesized piece
inline constexpr int defaultBertTokens = 57;
inline constexpr std::array<int, 3> bucketTokenSizes = {64, 128, 256};
// The largest bucket minus the pad id every piece starts with.
inline constexpr int maxPhonemeChunkChars = (bucketTokenSizes.back() > 64 ? bucketTokenSizes.back() : 64) - 1;

inline constexpr int melFilterSampleRate = 16000;
inline constexpr int melNFFT = 2048;
inline constexpr int melWinLength = 1200;
inline constexpr int melHopLength = 300;
inline constexpr int melNMels = 80;
inline constexpr float melLogEpsilon = 0.00001f;
inline constexpr float melLogMean = -4.0f;
inline constexpr float melLogStd = 4.0f;

inline constexpr int diffusionSteps = 5;
inline constexpr double sigmaMin = 0.0001;
inline constexpr double sigmaMax = 3.0;
inline constexpr double rhoSchedule = 9.0;

inline constexpr float defaultAlpha = 0.3f;  // weight of the predicted style, first half
inline constexpr float defaultBeta = 0.7f;   // weight of the predicted style, second half
inline constexpr int styleDim = 256;
inline constexpr int refSplit = 128;
inline constexpr bool applyHifiganAsrShift = true;

}  // namespace rivulet::StyleTTS2Constants
