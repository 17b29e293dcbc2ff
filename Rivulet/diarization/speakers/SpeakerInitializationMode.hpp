// How SpeakerManager::initializeKnownSpeakers treats a known speaker whose id is already
// stored: `reset` empties the database first, `merge` folds the known speaker into the
// stored one, `overwrite` replaces it, `skip` leaves it.
#pragma once

namespace rivulet {

enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

}  // namespace rivulet
