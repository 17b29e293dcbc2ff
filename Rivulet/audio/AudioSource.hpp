// Which live input a stream of audio comes from.
#pragma once

namespace rivulet {

enum class AudioSource { microphone, system };

}  // namespace rivulet
