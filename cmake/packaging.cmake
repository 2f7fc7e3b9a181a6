# Where the program and its files go on installing (under any prefix, in the
# places Debian expects), and the Debian package that cpack makes of them.
include(GNUInstallDirs)

set(ORMIT_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(ORMIT_PACKAGE_OUT ${PROJECT_BINARY_DIR}/packaging)
set(ORMIT_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ormit-demo)
set(ORMIT_MAINTAINER "ormit-demo maintainers <ormit-demo@example.org>"
    CACHE STRING "The package's maintainer, as NAME <ADDRESS>")
set(ORMIT_HOMEPAGE "https://example.org/ormit-demo"
    CACHE STRING "The project's home page, which holds still.png for software centres")
file(MAKE_DIRECTORY ${ORMIT_PACKAGE_OUT})

# The changelog's newest entry names the version that project() gives.
file(STRINGS ${ORMIT_PACKAGING}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^ormit-demo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${newest}', not with version ${PROJECT_VERSION}")
endif()
# ... and its sign-off line the release's date, which software centres show.
file(STRINGS ${ORMIT_PACKAGING}/changelog signed REGEX "^ -- " LIMIT_COUNT 1)
if(NOT signed MATCHES ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog's newest entry has no date: '${signed}'")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(ORMIT_RELEASE_DATE ${year}-${month}-${day})

install(TARGETS ormit-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window's module, where the program looks for it: ../lib/ormit-demo/modules/
# from the folder of the program (not the multiarch folder, which has
# another depth).
if(TARGET ormit_window_module)
  install(TARGETS ormit_window_module LIBRARY DESTINATION lib/ormit-demo/modules)
endif()

# The manual page is made from the program's own --help and --version, with
# the sections of ormit-demo.h2m added.
find_program(ORMIT_HELP2MAN help2man)
find_program(ORMIT_GZIP gzip REQUIRED)
if(ORMIT_HELP2MAN)
  set(page ${ORMIT_PACKAGE_OUT}/ormit-demo.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${ORMIT_HELP2MAN} --no-info --section=1 --include=${ORMIT_PACKAGING}/ormit-demo.h2m
            --output=${page} $<TARGET_FILE:ormit-demo>
    COMMAND ${ORMIT_GZIP} -9nf ${page}
    DEPENDS ormit-demo ${ORMIT_PACKAGING}/ormit-demo.h2m
    COMMENT "Writing the manual page from ormit-demo --help"
    VERBATIM)
  add_custom_target(ormit-demo-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: the manual page is not made (scripts/setup.sh --tests installs it)")
endif()

add_custom_command(
  OUTPUT ${ORMIT_PACKAGE_OUT}/changelog.gz
  COMMAND ${ORMIT_GZIP} -9nc ${ORMIT_PACKAGING}/changelog > ${ORMIT_PACKAGE_OUT}/changelog.gz
  DEPENDS ${ORMIT_PACKAGING}/changelog
  VERBATIM)
add_custom_target(ormit-demo-changelog ALL DEPENDS ${ORMIT_PACKAGE_OUT}/changelog.gz)
install(FILES ${ORMIT_PACKAGING}/copyright ${ORMIT_PACKAGE_OUT}/changelog.gz DESTINATION ${ORMIT_DOCDIR})
install(FILES ${ORMIT_PACKAGING}/icons/still-640x480.png DESTINATION ${ORMIT_DOCDIR} RENAME still.png)

install(FILES ${ORMIT_PACKAGING}/ormit-demo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres show: the release of the changelog, the licence and a screenshot.
configure_file(${ORMIT_PACKAGING}/ormit-demo.metainfo.xml.in ${ORMIT_PACKAGE_OUT}/ormit-demo.metainfo.xml @ONLY)
install(FILES ${ORMIT_PACKAGE_OUT}/ormit-demo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128)
  install(FILES ${ORMIT_PACKAGING}/icons/ormit-demo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ormit-demo.png)
endforeach()
install(FILES ${ORMIT_PACKAGE_OUT}/ormit-demo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ormit-demo)

# cpack -G DEB makes ormit-demo_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ormit-demo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORMIT_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running graphics demonstration of the ORMIT computer")
# The long description, a line at most 72 characters wide.
set(CPACK_PACKAGE_DESCRIPTION
    "The ORMIT was a PC-compatible personal computer with a four-colour 320 x
200 graphics adapter. This is its self-running demonstration, re-created
so that it runs exactly as it ran on that machine: a prompt on the text
screen, then a striped disc, a frame, a figure of arcs and a hill drawn
band after band, and an animation with a scrolling ticker of the text
typed at the prompt.

It shows the whole machine in a window (full screen, screenshots), in a
terminal over SSH or inside tmux, or runs headless to write shots of the
screen as PNG or text and recordings as animated GIF.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
