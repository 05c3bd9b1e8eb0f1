# The default pattern file: KESTRELON.DAT in the program folder, made from patterns.txt by the
# pattern-file maker, so that a fresh build scans out of the box.
set(kestrelon_pattern_list ${CMAKE_CURRENT_SOURCE_DIR}/patterns.txt)
set(kestrelon_default_patterns ${KESTRELON_PROGRAM_FOLDER}/KESTRELON.DAT)
add_custom_command(
  OUTPUT ${kestrelon_default_patterns}
  COMMAND sh -c "\"$1\" --version 100 \"$2\" < \"$3\"" mkdat
          $<TARGET_FILE:kestrelon_mkdat> ${kestrelon_default_patterns} ${kestrelon_pattern_list}
  DEPENDS kestrelon_mkdat ${kestrelon_pattern_list}
  COMMENT "Making the default KESTRELON.DAT"
  VERBATIM)
add_custom_target(kestrelon_default_patterns ALL DEPENDS ${kestrelon_default_patterns})
