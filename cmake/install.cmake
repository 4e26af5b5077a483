# An installed copy: `cmake --install BUILD --prefix P` puts the program and
# its game folder in P/lib/valmerio (the program finds its folder beside
# itself), a link to it in P/bin, the desktop entry, the icons and the
# AppStream metadata where desktops look for them. An installed game folder
# is not writable, so the settings and progress files then live in
# $XDG_DATA_HOME/valmerio. `cpack -G DEB` in the build folder makes a Debian
# package of the same tree.
# A build without the asset generator (the fuzzers) makes no game to install.
if(NOT TARGET assets)
  return()
endif()
set(VM_APP_ID org.valmerio.Valmerio)
set(VM_GAME_INSTALL_DIR lib/valmerio)
# AppStream wants its screenshots at web addresses; the game has none of its
# own, so they are listed only when one is given (the README's pictures,
# docs/*.png, under that address).
set(VALMERIO_SCREENSHOT_URL "" CACHE STRING "Web address of the README's screenshots (docs/), for the AppStream metadata")

# A folder's contents, copied: only a folder of the build tree, so that an
# unset variable can never make the rule copy "/" into the prefix.
function(vm_install_folder dir destination)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${dir}" NORMALIZE inside)
  if(dir STREQUAL "" OR NOT inside OR dir STREQUAL CMAKE_BINARY_DIR)
    message(FATAL_ERROR "an install rule for ${destination} names the folder '${dir}', which is not one the build makes")
  endif()
  install(DIRECTORY ${dir}/ DESTINATION ${destination} ${ARGN})
endfunction()

install(TARGETS valmerio RUNTIME DESTINATION ${VM_GAME_INSTALL_DIR})
vm_install_folder(${GAME_DIR} ${VM_GAME_INSTALL_DIR}
  PATTERN valmerio EXCLUDE PATTERN D_System EXCLUDE PATTERN fontcfg.txt EXCLUDE PATTERN ".*" EXCLUDE)
# The mark of an installed copy: its player files go to the data folder even
# for a user who could write into the game folder (the super-user).
file(WRITE ${CMAKE_BINARY_DIR}/installed "This game folder is an installed copy: the settings and progress files are kept in \$XDG_DATA_HOME/valmerio.\n")
install(FILES ${CMAKE_BINARY_DIR}/installed DESTINATION ${VM_GAME_INSTALL_DIR})
# The launcher: where Debian keeps games under /usr (the package), in bin
# under any other prefix (~/.local, /usr/local).
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(vm_launcher_dir games)
  else()
    set(vm_launcher_dir bin)
  endif()
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${vm_launcher_dir}\")
  file(CREATE_LINK ../${VM_GAME_INSTALL_DIR}/valmerio \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${vm_launcher_dir}/valmerio\" SYMBOLIC)")
install(FILES packaging/${VM_APP_ID}.desktop DESTINATION share/applications)
vm_install_folder("${ICON_DIR}" share/icons/hicolor)

# The manual page and the package's documents, compressed as Debian wants
# them (gzip -9 without a time stamp, so that the package is reproducible).
set(VALMERIO_MAINTAINER "The Valmerio team <valmerio@example.org>" CACHE STRING
  "Who maintains the Debian package, as \"Name <address>\"")
set(CPACK_PACKAGE_VERSION 1.0)
configure_file(packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/valmerio.6)
foreach(doc "${CMAKE_SOURCE_DIR}/packaging/debian/valmerio.6" "${CMAKE_BINARY_DIR}/packaging/changelog")
  get_filename_component(name "${doc}" NAME)
  execute_process(COMMAND gzip -9n -c "${doc}" OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/valmerio.6.gz DESTINATION share/man/man6)
install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/valmerio)

set(VM_SCREENSHOTS "")
if(VALMERIO_SCREENSHOT_URL)
  set(VM_SCREENSHOTS "  <screenshots>\n")
  foreach(shot "title;The title screen" "menu;The main menu" "greeting;The director's greeting"
               "episode;An episode: the goblin in his prison" "collection;The collection of episodes"
               "settings;The settings screen of a first start")
    list(GET shot 0 file)
    list(GET shot 1 caption)
    set(kind "")
    if(file STREQUAL "title")
      set(kind " type=\"default\"")
    endif()
    string(APPEND VM_SCREENSHOTS "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
      "      <image type=\"source\" width=\"731\" height=\"544\">${VALMERIO_SCREENSHOT_URL}/${file}.png</image>\n    </screenshot>\n")
  endforeach()
  string(APPEND VM_SCREENSHOTS "  </screenshots>\n")
endif()
configure_file(packaging/${VM_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${VM_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${VM_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The Debian package: what the program links (found by dpkg-shlibdeps), and
# the fonts and soundfont it finds through the system.
# Packing and installing take what the build made; they never build (a
# packager builds first, and a test packs while others run).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_PACKAGE_NAME valmerio)
set(CPACK_PACKAGE_CONTACT "${VALMERIO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven visual novel, volume 1 demonstration")
set(CPACK_PACKAGE_DESCRIPTION "In Valmerio (ヴァルメリオ), the director of a facility introduces three
short suspense episodes of captives escaping a goblin's prison, each with a
costume version, a lecture and eighteen bonus portraits. Event scenes with
backgrounds, portraits and a message window, MIDI music through FluidSynth
and wave sounds. The texts are in Japanese.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
include(CPack)
