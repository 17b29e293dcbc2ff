// What the English phonemizers share about words read letter by letter: the written
// forms always read as letter names, and whether a word looks like an initialism (two to
// five ASCII capital letters). Stateless; callable from any thread.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace rivulet::EnglishInitialisms {

// "AI" and "US"; membership is exact and case-sensitive.
const std::set<std::string, std::less<>>& letterNameOverrides();

bool isCandidate(std::string_view word);

}  // namespace rivulet::EnglishInitialisms
