#include "Rivulet/asr/streaming/NemotronMelExtractor.hpp"

#include <algorithm>

namespace rivulet {

NemotronMelExtractor::NemotronMelExtractor(int nMels, int hopLength) : nMels_(nMels), hopLength_(hopLength) {
  AudioMelSpectrogram::Settings settings;
  settings.nMels = nMels;
  mel_ = std::make_shared<AudioMelSpectrogram>(settings);
}

platform::MultiArray NemotronMelExtractor::melSpectrogram(std::span<const float> samples) const {
  // Band-major is the encoder's layout already (band b of frame f at b × frames + f).
  const AudioMelSpectrogram::FlatResult flat = mel_->computeFlat(samples, 0);
  const std::int64_t frames = flat.numFrames;
  platform::MultiArray mel({1, nMels_, frames}, platform::MultiArrayDataType::float32);
  std::copy(flat.mel.begin(), flat.mel.begin() + static_cast<std::ptrdiff_t>(nMels_ * frames),
            mel.data<float>());
  return mel;
}

}  // namespace rivulet
