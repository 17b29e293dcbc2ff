// One download of a hub file in a process of its own, for the test that kills downloads
// part-way (tests/Rivulet/hub/FileDownloaderKillTest.cpp). The hub is the one REGISTRY_URL
// names, as for the application.
//
//   hub_download_child REPO PATH SIZE DESTINATION
//
// Exits 0 once the file is in place, 1 with the error on standard error, 2 for bad
// arguments.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "Rivulet/hub/FileDownloader.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: hub_download_child REPO PATH SIZE DESTINATION\n");
    return 2;
  }
  try {
    const rivulet::RemoteFile file{argv[2], std::stoll(argv[3])};
    rivulet::FileDownloader::ensure(file, argv[1], argv[4], false, {}, std::nullopt, nullptr);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hub_download_child: %s\n", error.what());
    return 1;
  }
}
