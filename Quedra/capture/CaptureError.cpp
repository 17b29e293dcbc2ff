/*
 * Maps each capture failure to a sentence for the user and a short name for records; the
 * constructor passes the sentence to the base class as its message.
 */
#include "Quedra/capture/CaptureError.hpp"

namespace quedra {

CaptureError::CaptureError(Code code) : Error(description(code)), code_(code) {}

const char* CaptureError::description(Code code) {
  switch (code) {
    case Code::deviceUnavailable:
      return "The chosen microphone is not connected.";
    case Code::couldNotStart:
      return "Could not start the microphone. Check your audio input in the desktop's settings.";
    case Code::interrupted:
      return "Audio input was interrupted";
    case Code::unsupportedFormat:
      return "The microphone's audio format is not supported.";
  }
  return "Audio input was interrupted";
}

// Like description, falls back to the interrupted case for a value outside the enumeration, so
// neither returns null. A new case needs an entry in both.
const char* CaptureError::caseName(Code code) {
  switch (code) {
    case Code::deviceUnavailable:
      return "deviceUnavailable";
    case Code::couldNotStart:
      return "couldNotStart";
    case Code::interrupted:
      return "interrupted";
    case Code::unsupportedFormat:
      return "unsupportedFormat";
  }
  return "interrupted";
}

}  // namespace quedra
