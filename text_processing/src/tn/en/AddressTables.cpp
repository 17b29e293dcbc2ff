/*
 * Supplies the three lookup tables, each a local static built on the first call to its function
 * and handed out by constant reference. Keys and values are views of string literals, so they stay
 * valid for the whole run.
 */
#include "text_processing/src/tn/en/AddressTables.hpp"

namespace text_processing::tn::en::address {

const Table& suffixes() {
  // The parser lower-cases a word before looking here, so a key with a capital would never match.
  // Keys have no full stop, and the parser does not strip one.
  static const Table kSuffixes = {
      {"st", "Street"},   {"ave", "Avenue"},      {"blvd", "Boulevard"}, {"rd", "Road"},
      {"dr", "Drive"},    {"ln", "Lane"},         {"ct", "Court"},       {"pl", "Place"},
      {"ter", "Terrace"}, {"cir", "Circle"},      {"way", "Way"},        {"pkwy", "Parkway"},
      {"hwy", "Highway"}, {"expy", "Expressway"}, {"sq", "Square"},      {"trl", "Trail"}};
  return kSuffixes;
}

const Table& directionals() {
  // Consulted only for the word right after the house number, without changing its case.
  static const Table kDirectionals = {{"N", "North"},      {"S", "South"},      {"E", "East"},
                                      {"W", "West"},       {"NE", "Northeast"}, {"NW", "Northwest"},
                                      {"SE", "Southeast"}, {"SW", "Southwest"}};
  return kDirectionals;
}

const Table& states() {
  // Consulted only after the street suffix, which keeps *CT* as Connecticut there apart from *ct*
  // as Court in the suffixes. A value of two words, such as *New York*, goes out as one token.
  // Codes not listed, such as *DC*, are passed through as written.
  static const Table kStates = {
      {"AL", "Alabama"},        {"AK", "Alaska"},       {"AZ", "Arizona"},      {"AR", "Arkansas"},
      {"CA", "California"},     {"CO", "Colorado"},     {"CT", "Connecticut"},  {"DE", "Delaware"},
      {"FL", "Florida"},        {"GA", "Georgia"},      {"HI", "Hawaii"},       {"ID", "Idaho"},
      {"IL", "Illinois"},       {"IN", "Indiana"},      {"IA", "Iowa"},         {"KS", "Kansas"},
      {"KY", "Kentucky"},       {"LA", "Louisiana"},    {"ME", "Maine"},        {"MD", "Maryland"},
      {"MA", "Massachusetts"},  {"MI", "Michigan"},     {"MN", "Minnesota"},    {"MS", "Mississippi"},
      {"MO", "Missouri"},       {"MT", "Montana"},      {"NE", "Nebraska"},     {"NV", "Nevada"},
      {"NH", "New Hampshire"},  {"NJ", "New Jersey"},   {"NM", "New Mexico"},   {"NY", "New York"},
      {"NC", "North Carolina"}, {"ND", "North Dakota"}, {"OH", "Ohio"},         {"OK", "Oklahoma"},
      {"OR", "Oregon"},         {"PA", "Pennsylvania"}, {"RI", "Rhode Island"}, {"SC", "South Carolina"},
      {"SD", "South Dakota"},   {"TN", "Tennessee"},    {"TX", "Texas"},        {"UT", "Utah"},
      {"VT", "Vermont"},        {"VA", "Virginia"},     {"WA", "Washington"},   {"WV", "West Virginia"},
      {"WI", "Wisconsin"},      {"WY", "Wyoming"}};
  return kStates;
}

}  // namespace text_processing::tn::en::address
