# LuxTTS's English pronunciation resources, written at build time from espeak-ng's readings
# of Debian's word list (tools/g2p_lexicon). They sit with the bundled resources, where
# BundleInfo looks: beside the executable in the build tree, in share/quedra when installed,
# with the speech package too, since Rivulet's LuxTTS engine reads them.
set(QUEDRA_WORD_LIST /usr/share/dict/american-english CACHE FILEPATH
    "The word list whose words the LuxTTS lexicon gives pronunciations for")
set(QUEDRA_LUXTTS_RESOURCES ${CMAKE_BINARY_DIR}/resources/luxtts_en_us_lexicon.tsv.gz
    ${CMAKE_BINARY_DIR}/resources/luxtts_en_us_g2p_aux.json)
set(lexicon_writer ${CMAKE_SOURCE_DIR}/tools/g2p_lexicon/make_luxtts_lexicon.py)
add_custom_command(OUTPUT ${QUEDRA_LUXTTS_RESOURCES}
  COMMAND Python3::Interpreter ${lexicon_writer} --words ${QUEDRA_WORD_LIST} --out ${CMAKE_BINARY_DIR}/resources
  DEPENDS ${lexicon_writer} ${QUEDRA_WORD_LIST}
  COMMENT "Writing the LuxTTS pronunciation lexicon from espeak-ng's readings"
  VERBATIM)
add_custom_target(luxtts_g2p_resources ALL DEPENDS ${QUEDRA_LUXTTS_RESOURCES})
install(FILES ${QUEDRA_LUXTTS_RESOURCES} DESTINATION share/quedra COMPONENT speech)
