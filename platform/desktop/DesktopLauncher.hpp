// Starts the desktop's own helpers (a URL handler, the settings application) without
// waiting for them. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// Starts `program` (looked up on PATH) with `arguments`, detached: the child is reaped by
// a background thread. Returns false when it could not be started.
bool launchDetached(const std::string& program, const std::vector<std::string>& arguments);

// Hands a URL or file path to the desktop's opener (xdg-open).
bool openUrl(std::string_view url);

// Opens the desktop's settings at `panel` (a GNOME Settings panel name such as "sound" or
// "universal-access"); falls back to the KDE settings application, which opens at its start
// page. Returns false when no settings application could be started.
bool openSettings(std::string_view panel);

}  // namespace platform::desktop
