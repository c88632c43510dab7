# Run by CPack on the staged files of each package before it packs them: CPack's strip keeps the
# compilers' version notes (.comment, .note), which Debian's own packages leave out as dh_strip does.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/*" "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip could not remove the notes of ${program}")
  endif()
endforeach()
