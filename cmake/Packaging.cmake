# The desktop files that make the program a Linux citizen (manual pages, shell completion, AppStream
# data, the Debian copyright and changelog) and the Debian package CPack makes of an install:
# scripts/make-package.sh runs it on a built tree.

set(MARVO_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
set(MARVO_APPSTREAM_ID org.example.marvo.videoconverter)

# Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header so
# that two builds of one source give the same package.
set(compressed)
foreach(source data/man/marvoconv.1 data/man/marvovideoconverter.1 data/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${MARVO_PACKAGE_FILES}/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MARVO_PACKAGE_FILES}
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${target}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed ${target})
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed})

# Two packages from one install: marvoconv (the converter with the profiles, for headless machines
# and cluster nodes too) and marvovideoconverter (the window, on top of marvoconv).
install(FILES ${MARVO_PACKAGE_FILES}/marvoconv.1.gz DESTINATION share/man/man1 COMPONENT marvoconv)
install(FILES data/completion/marvoconv DESTINATION share/bash-completion/completions COMPONENT marvoconv)
# Debian's zsh reads its packages' completions from vendor-completions.
install(FILES data/completion/_marvoconv DESTINATION share/zsh/vendor-completions COMPONENT marvoconv)
install(FILES data/debian/copyright ${MARVO_PACKAGE_FILES}/changelog.gz DESTINATION share/doc/marvoconv
  COMPONENT marvoconv)
install(FILES ${MARVO_PACKAGE_FILES}/marvovideoconverter.1.gz DESTINATION share/man/man1
  COMPONENT marvovideoconverter)
install(FILES data/metainfo/${MARVO_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo
  COMPONENT marvovideoconverter)
install(FILES data/debian/copyright ${MARVO_PACKAGE_FILES}/changelog.gz
  DESTINATION share/doc/marvovideoconverter COMPONENT marvovideoconverter)

# Tags lintian gives wrongly or for a reason, with the reason beside each.
foreach(package marvoconv marvovideoconverter)
  install(FILES data/debian/${package}.lintian-overrides DESTINATION share/lintian/overrides RENAME ${package}
    COMPONENT ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL marvoconv marvovideoconverter)
set(CPACK_PACKAGE_NAME marvovideoconverter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Marvo)
set(CPACK_PACKAGE_CONTACT "Marvo Video Converter developers <developers@marvo.example.org>")
# Debian's description: a synopsis line, then lines of at most 80 characters, as dpkg shows them.
set(profiles_text
  "56 profiles: 42 device profiles (iPod, iPhone, Apple TV, PSP, PS3, Zen, Archos,"
  "iRiver, AVI, DivX, Xvid, MP4, 3GP, 3G2, MOV, MPEG-1, M4V and MP3, AAC and M4A"
  "audio) and 14 of today's formats (H.264, H.265, VP9 and AV1 at a constant"
  "quality, FLAC, Opus, MP3 and AAC audio, or another container without"
  "re-encoding).")
string(JOIN "\n" CPACK_DEBIAN_MARVOCONV_DESCRIPTION
  "command-line batch converter for video and audio files"
  "marvoconv converts video and audio files with one of"
  ${profiles_text}
  "It converts lists of files, queue files and watch folders, and spreads a"
  "batch over a Slurm cluster as one job array; it needs no display."
  ""
  "This package holds marvoconv with the profiles; the window is in the package"
  "marvovideoconverter.")
string(JOIN "\n" CPACK_DEBIAN_MARVOVIDEOCONVERTER_DESCRIPTION
  "batch converter for video and audio files"
  "Marvo Video Converter converts batches of video and audio files with one of"
  ${profiles_text}
  "Files are added to a list, cropped, trimmed and previewed; a progress window"
  "shows the running picture and saves snapshots."
  ""
  "This package holds the window (marvovideoconverter); it converts with the"
  "engine and the profiles of marvoconv, which it depends on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageStrip.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://marvo.example.org/)
set(CPACK_DEBIAN_PACKAGE_SOURCE marvovideoconverter)
set(CPACK_DEBIAN_MARVOCONV_PACKAGE_NAME marvoconv)
set(CPACK_DEBIAN_MARVOVIDEOCONVERTER_PACKAGE_NAME marvovideoconverter)
# The libraries the programs link, as dpkg-shlibdeps finds them with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libavdevice is not linked (the library loader opens it only when asked for), so dpkg-shlibdeps
# does not see it; the package still depends on it, with the version the library's own shlibs
# entry names, as dpkg-shlibdeps would write it.
string(REGEX MATCH "^[0-9]+" avdevice_major "${FFMPEG_libavdevice_VERSION}")
execute_process(COMMAND dpkg-query --control-show libavdevice${avdevice_major} shlibs
  OUTPUT_VARIABLE avdevice_shlibs ERROR_QUIET)
string(REGEX MATCH "libavdevice${avdevice_major} \\([^)]*\\)" avdevice_depends "${avdevice_shlibs}")
if(NOT avdevice_depends)
  set(avdevice_depends "libavdevice${avdevice_major}")
endif()
set(CPACK_DEBIAN_MARVOCONV_PACKAGE_DEPENDS "${avdevice_depends}")
# The window converts with marvoconv's profiles, so the two come from one build.
set(CPACK_DEBIAN_MARVOVIDEOCONVERTER_PACKAGE_DEPENDS "marvoconv (= ${PROJECT_VERSION})")
# Chinese captions need a CJK font; Qt's own buttons speak the user's language with its translations.
set(CPACK_DEBIAN_MARVOVIDEOCONVERTER_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
