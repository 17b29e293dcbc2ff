/* The C interface of the text-normalization library.
 *
 * Strings in and out are NUL-terminated UTF-8. Every non-NULL string returned, except
 * that of tp_version, is a new buffer owned by the caller and released with
 * tp_free_string exactly once. NULL means no result: a NULL argument, input that is not
 * valid UTF-8, or a result that would contain a NUL byte. Every entry point may be called
 * from any thread at any time. */
#ifndef TEXT_PROCESSING_TP_H
#define TEXT_PROCESSING_TP_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Spoken form to written form, the whole input as one expression. */
char* tp_normalize(const char* text);
/* Spoken form to written form of a sentence, spans of up to 16 tokens. A lone "second"
 * stays a word, as keep_second_word below keeps it. */
char* tp_normalize_sentence(const char* text);
/* As above; max_span_tokens 0 means 16. With keep_second_word false a span that is only
 * the word "second" is written "2nd"; "twenty second" is "22nd" either way. */
char* tp_normalize_sentence_with_options(const char* text, bool aviation_reading, uint32_t max_span_tokens,
                                         bool keep_second_word);
/* Written form to spoken form for speech synthesis, English: lower-case words separated by
 * one space ("$4.50" gives "four dollars fifty cents"); capitals only where a written
 * letter or mark is carried through ("Chapter IV" gives "Chapter four").
 * tp_tn_normalize reads the whole input, trimmed, as one expression and returns its
 * spoken form, or the trimmed input when no English reader applies.
 * tp_tn_normalize_sentence reads spans of up to 16 tokens of a sentence, the longest
 * readable span first, and returns the sentence with every such span spoken and white
 * space collapsed to single spaces; a blank input gives an empty string. Both return
 * NULL only for a NULL or invalid UTF-8 argument. */
char* tp_tn_normalize(const char* text);
char* tp_tn_normalize_sentence(const char* text);
/* Written form to spoken form by the grammars embedded in the executable for one of the
 * languages "en", "zh", "ja", "fr", "es", "de" and "hi" (exactly these two lower-case
 * letters). Every other code ("EN", "en-US"), a NULL or invalid UTF-8 argument, or a
 * language whose grammars cannot be loaded gives NULL. A text the grammars do not read comes
 * back unchanged. English is the exception: "en" reads the text with
 * tp_tn_normalize_sentence and returns exactly its result, since the English grammar has no
 * reading for what only context decides (years, Roman numerals, ranges, serial codes,
 * abbreviations such as "St." and "Dr."). */
char* tp_tn_fst(const char* text, const char* language);

/* The process-wide replacement rules, matched case-insensitively on whole spans. */
void tp_add_rule(const char* spoken, const char* written);
bool tp_remove_rule(const char* spoken);
void tp_clear_rules(void);
uint32_t tp_rule_count(void);

/* Releases a string returned by the library; NULL does nothing. */
void tp_free_string(char* s);
/* The library's version, a static string never to be released. */
const char* tp_version(void);

#ifdef __cplusplus
}
#endif

#endif
