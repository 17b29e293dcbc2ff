/*
 * Answers which family owns a repository by searching two lists in a fixed order: the package's
 * own, read without a lock, then a process-wide list of registered pointers that its mutex guards.
 */
#include "Rivulet/models/ModelFamilies.hpp"

#include <algorithm>
#include <mutex>

namespace rivulet::ModelFamilies {
namespace {

struct Added {
  std::mutex mutex;
  std::vector<const ModelFamily*> families;
};

// Built on the first call, so a Registration constructed during static initialisation of another
// source file finds the list ready.
Added& added() {
  static Added list;
  return list;
}

bool names(const ModelFamily& family, Repo repo) {
  return std::ranges::find(family.names.repos, repo) != family.names.repos.end();
}

}  // namespace

std::vector<const ModelFamily*> all() {
  std::vector<const ModelFamily*> families(packageFamilies().begin(), packageFamilies().end());
  Added& list = added();
  const std::scoped_lock lock(list.mutex);
  // Copied under the lock, because a concurrent push_back could reallocate the vector mid-read.
  families.insert(families.end(), list.families.begin(), list.families.end());
  return families;
}

const ModelFamily* of(Repo repo) {
  for (const ModelFamily* family : packageFamilies())
    if (names(*family, repo)) return family;
  Added& list = added();
  const std::scoped_lock lock(list.mutex);
  for (const ModelFamily* family : list.families)
    if (names(*family, repo)) return family;
  return nullptr;
}

Registration::Registration(const ModelFamily& family) {
  Added& list = added();
  const std::scoped_lock lock(list.mutex);
  list.families.push_back(&family);
}

}  // namespace rivulet::ModelFamilies
