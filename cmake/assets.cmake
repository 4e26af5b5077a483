# The asset list (tools/assetgen/assets.txt): what the generator makes in
# the game folder. Read here for the build (VM_ASSET_FILES, the files;
# VM_ASSET_FOLDERS, every folder they and the empty ones need, parents
# first) and turned into a header for the generator and the tests
# (valmerio_asset_list: #include "asset_list.h").
set(VM_ASSET_LIST ${CMAKE_SOURCE_DIR}/tools/assetgen/assets.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VM_ASSET_LIST})

set(VM_ASSET_FILES)
set(VM_ASSET_FOLDERS)
set(entries "")
set(kinds picture table tune ending sound bonus folder)
file(STRINGS ${VM_ASSET_LIST} lines ENCODING UTF-8)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  set(where "tools/assetgen/assets.txt:${number}")
  if(NOT line MATCHES "^([a-z]+)[ \t]+([^ \t]+)([ \t]+([0-9]+)x([0-9]+))?$")
    message(FATAL_ERROR "${where}: not KIND PATH [WIDTHxHEIGHT]: ${line}")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  set(width 0)
  set(height 0)
  if(NOT "${CMAKE_MATCH_3}" STREQUAL "")
    set(width ${CMAKE_MATCH_4})
    set(height ${CMAKE_MATCH_5})
    if(NOT kind STREQUAL "picture")
      message(FATAL_ERROR "${where}: only a picture has a size: ${line}")
    endif()
  endif()
  list(FIND kinds ${kind} k)
  if(k EQUAL -1)
    string(REPLACE ";" ", " known "${kinds}")
    message(FATAL_ERROR "${where}: no kind '${kind}' (${known})")
  endif()
  if(path MATCHES "^/|\\\\|(^|/)\\.\\.?(/|$)|/$|\"")
    message(FATAL_ERROR "${where}: '${path}' is no path in the game folder")
  endif()
  if(path IN_LIST VM_ASSET_FILES OR path IN_LIST VM_ASSET_FOLDERS)
    message(FATAL_ERROR "${where}: ${path} is listed twice")
  endif()
  # Each folder on the way, parents first.
  if(kind STREQUAL "folder")
    set(folder ${path})
  else()
    get_filename_component(folder ${path} DIRECTORY)
    list(APPEND VM_ASSET_FILES ${path})
    if(folder STREQUAL "")
      message(FATAL_ERROR "${where}: ${path} is at the top of the game folder, where the program and the player's files are")
    endif()
  endif()
  set(parents)
  while(NOT folder STREQUAL "")
    list(PREPEND parents ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
  foreach(f IN LISTS parents)
    if(NOT f IN_LIST VM_ASSET_FOLDERS)
      list(APPEND VM_ASSET_FOLDERS ${f})
    endif()
  endforeach()
  if(NOT kind STREQUAL "folder")
    string(SUBSTRING ${kind} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${kind} 1 -1 rest)
    string(APPEND entries "    {AssetKind::${first}${rest}, \"${path}\", ${width}, ${height}},\n")
  endif()
endforeach()

set(folders "")
foreach(f IN LISTS VM_ASSET_FOLDERS)
  string(APPEND folders "    \"${f}\",\n")
endforeach()
set(VM_ASSET_HEADER_DIR ${CMAKE_BINARY_DIR}/generated/asset_list)
file(WRITE ${VM_ASSET_HEADER_DIR}/asset_list.h.tmp
"// Made by the build from tools/assetgen/assets.txt (cmake/assets.cmake):
// edit the list, not this file.
#pragma once
#include <string_view>

namespace ag {

enum class AssetKind { Picture, Table, Tune, Ending, Sound, Bonus };

struct Asset {
    AssetKind kind;
    std::string_view path;  // in the game folder, \"/\" between folders
    int width, height;      // a picture's fixed size; 0 when it has none
};

// The files, in the list's order.
inline constexpr Asset kAssets[] = {
${entries}};

// The folders of the game folder the files go in, and the empty ones, parents first.
inline constexpr std::string_view kAssetFolders[] = {
${folders}};

}  // namespace ag
")
file(COPY_FILE ${VM_ASSET_HEADER_DIR}/asset_list.h.tmp ${VM_ASSET_HEADER_DIR}/asset_list.h ONLY_IF_DIFFERENT)
add_library(valmerio_asset_list INTERFACE)
target_include_directories(valmerio_asset_list INTERFACE ${VM_ASSET_HEADER_DIR})
