// What the controller is doing at the moment, as one value the status item, the menu, the
// memory sampler and the model loading all read.
//
// Thread-compatible: a plain enumeration.
#pragma once

namespace quedra {

// idle, loading (a model is being loaded), requesting (a dictation asked for the
// microphone), recording, transcribing. Only idle accepts a dictation or a model load.
enum class ControllerPhase { idle, loading, requesting, recording, transcribing };

}  // namespace quedra
