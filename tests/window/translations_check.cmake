# Runs lupdate over a copy of each translation with the sources as they are now, then fails when
# the copy differs from the file in the repository (a text added, changed or gone since the last
# update) or when any entry lacks its translation.
#   cmake -DLUPDATE=... -DOPTIONS=... -DSOURCES=... -DTRANSLATIONS=... -DWORK=dir -P translations_check.cmake
if(NOT TRANSLATIONS OR NOT SOURCES)
  message(FATAL_ERROR "no translation or no sources given")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(ts IN LISTS TRANSLATIONS)
  get_filename_component(name "${ts}" NAME)
  set(copy "${WORK}/${name}")
  configure_file("${ts}" "${copy}" COPYONLY)
  execute_process(COMMAND "${LUPDATE}" ${OPTIONS} ${SOURCES} -ts "${copy}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${name}:\n${output}")
  endif()
  file(READ "${ts}" kept)
  file(READ "${copy}" updated)
  if(NOT kept STREQUAL updated)
    message(FATAL_ERROR "${name} is behind the sources (${output}); bring it up to date with "
                        "`cmake --build build --target update_translations` and translate what is new")
  endif()
  # Counted as list items, so no semicolon of the texts may split them.
  string(REPLACE ";" "," kept "${kept}")
  string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation>[^<]+</translation>" entries "${kept}")
  string(REGEX MATCHALL "<message" messages "${kept}")
  list(LENGTH entries translated)
  list(LENGTH messages all)
  if(NOT translated EQUAL all OR all EQUAL 0)
    message(FATAL_ERROR "${name}: ${translated} of ${all} texts are translated; the others are unfinished or empty")
  endif()
endforeach()
