# How the libraries of the house are made, so that the layering is the
# build's to keep and not only a habit:
#  - each library is one folder; its include path is a view, a folder of
#    links made here holding only that library's own folder, so a header of
#    a library it does not link is not found at all;
#  - the core (formats, the platform interfaces, the game, the driver) is
#    also checked, before it compiles, for includes of anything but its own
#    layers and the C++ standard library: SDL, FreeType, fontconfig,
#    FluidSynth, X11 or POSIX headers in game code fail the build by name.

# vm_view(TARGET FOLDER...): TARGET and whatever links it see FOLDER... under
# their own names ("backends/posix/posix_files.h") and nothing beside them.
function(vm_view target)
  set(view ${CMAKE_BINARY_DIR}/views/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${view}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# vm_seam_check(TARGET ALLOWED_PREFIXES FILE...): before TARGET compiles,
# every include of FILE... must name a header of one of ALLOWED_PREFIXES
# ("formats/;platform/") or of the C++ standard library.
function(vm_seam_check target allowed)
  set(list ${CMAKE_BINARY_DIR}/seam/${target}.files)
  string(REPLACE ";" "\n" lines "${ARGN}")
  file(WRITE ${list}.tmp "${lines}\n")
  file(COPY_FILE ${list}.tmp ${list} ONLY_IF_DIFFERENT)
  set(stamp ${CMAKE_BINARY_DIR}/seam/${target}.checked)
  string(REPLACE ";" "|" allowed_arg "${allowed}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list} -DROOT=${CMAKE_SOURCE_DIR} "-DALLOWED=${allowed_arg}" -DLIBRARY=${target}
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/seam_check.cmake
    DEPENDS ${ARGN} ${list} ${CMAKE_SOURCE_DIR}/cmake/seam_check.cmake
    COMMENT "Checking what ${target} includes" VERBATIM)
  add_custom_target(${target}_seam DEPENDS ${stamp})
  add_dependencies(${target} ${target}_seam)
endfunction()

# vm_library(NAME FOLDER [CORE ALLOWED_PREFIXES...] [EXCEPT FILE...]): a
# static library of the sources of FOLDER (but the files EXCEPT names),
# seeing FOLDER through its view.
function(vm_library name folder)
  cmake_parse_arguments(arg "" "" "CORE;EXCEPT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${arg_EXCEPT})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${f})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${arg_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} INTERFACE)
  endif()
  vm_view(${name} ${folder})
  if(arg_CORE AND sources)
    vm_seam_check(${name} "${arg_CORE}" ${sources} ${headers})
  endif()
endfunction()

# The game's folders: every folder under game/. Tools and tests that walk
# the game's sources read this list (VM_GAME_FOLDERS).
file(GLOB VM_GAME_FOLDERS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/game CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/game/*)
list(FILTER VM_GAME_FOLDERS EXCLUDE REGEX "\\.")
list(SORT VM_GAME_FOLDERS)

# vm_game_library(NAME EXTRA_SOURCE...): the game, every source of its folders.
function(vm_game_library name)
  set(sources)
  set(headers)
  set(prefixes formats/ platform/)
  foreach(folder ${VM_GAME_FOLDERS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/${folder}/*.cpp)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/${folder}/*.h)
    list(APPEND sources ${s})
    list(APPEND headers ${h})
    list(APPEND prefixes ${folder}/)
  endforeach()
  add_library(${name} STATIC ${sources} ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/game)
  vm_seam_check(${name} "${prefixes}" ${sources} ${headers})
endfunction()
