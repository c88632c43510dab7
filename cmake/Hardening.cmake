# The hardening flags of Debian's own packages, as dpkg-buildflags gives them with every hardening
# feature on: stack protector, fortified C library calls, format checks, read-only relocations and
# immediate binding. Only those flags are taken (the optimisation and debug flags stay the build
# type's). Fortification needs optimisation, and the sanitizers bring their own checks, so optimised
# builds without sanitizers take them.
option(MARVO_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(MARVO_HARDENING AND DPKG_BUILDFLAGS AND NOT MARVO_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  set(hardening_compile)
  set(hardening_link)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      if(flag MATCHES "^-Wl,-z,")
        list(APPEND hardening_link ${flag})
      elseif(flag MATCHES "^(-fstack-protector|-fstack-clash-protection|-fcf-protection|-D_FORTIFY_SOURCE=|-Wformat|-Werror=format-security)")
        list(APPEND hardening_compile ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES hardening_compile)
  list(REMOVE_DUPLICATES hardening_link)
  message(STATUS "Hardening: ${hardening_compile} ${hardening_link}")
  add_compile_options(${hardening_compile})
  add_link_options(${hardening_link})
endif()
