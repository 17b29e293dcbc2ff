/*
 * Checks TagParser by comparing flat text instead of trees: each tagged string is parsed, the
 * resulting fields are rendered recursively, and the text is matched against the expected one.
 * Malformed inputs share the table with well-formed ones.
 */
#include <gtest/gtest.h>

#include "text_processing/src/fst/TagParser.hpp"

namespace text_processing::fst {
namespace {

// A compact rendering of parsed fields: name=value, name{...}, name! for the order flag.
std::string render(const FieldList& fields) {
  std::string out;
  for (const auto& field : fields) {
    // The separator depends on this call's own string, so a nested list starts right after its
    // brace.
    if (!out.empty()) out += " ";
    out += field.name;
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      out += "=" + *text;
    } else if (const auto* nested = std::get_if<FieldList>(&field.value)) {
      out += "{" + render(*nested) + "}";
    } else {
      out += "!";
    }
  }
  return out;
}

TEST(TagParserTest, ReadsTaggedText) {
  struct Case {
    const char* tagged;
    const char* parsed;
  };
  // An inner quote followed by a letter or another quote stays in the value: "a"b gives a"b. A
  // stray ? or } ends parsing but keeps earlier fields, hence a=1 without b.
  const Case cases[] = {
      {R"(tokens { cardinal { integer: "5" } } tokens { name: "apples" })",
       "tokens{cardinal{integer=5}} tokens{name=apples}"},
      {R"(tokens { money { currency: "$" preserve_order: true integer_part: "1" } })",
       "tokens{money{currency=$ preserve_order! integer_part=1}}"},
      {R"(name: "a"b" next: "c")", "name=a\"b next=c"},
      {R"(name: "say "hi"" )", "name=say \"hi\""},
      {"tokens cardinal { integer: \"7\" }", "tokens{cardinal{integer=7}}"},
      {"  \t name:\"x\"", "name=x"},
      {R"(name: "unterminated)", "name=unterminated"},
      {R"(a: "1" ? b: "2")", "a=1"},
      {R"(a: "1" } b: "2")", "a=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render(TagParser(c.tagged).fields()), c.parsed) << c.tagged;
}

}  // namespace
}  // namespace text_processing::fst
