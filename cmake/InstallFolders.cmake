# Run by cmake --install before and after the install rules (cmake/Install.cmake): the
# folders the install makes, added to the list beside cmake's install_manifest.txt that
# make uninstall takes away once they are empty (scripts/uninstall.sh). The list names
# them under DESTDIR, as they are on disk, and keeps from an earlier install those still
# there, so a second install over the first forgets none.
#   BECKON_FOLDERS_STEP   before or after
#   BECKON_INSTALL_DIRS   the folders files go to, relative to the prefix
#   BECKON_FOLDERS_LIST   the list's file
# An install script runs under CMake's oldest policies; this file has its own scope of them.
cmake_policy(VERSION 3.25)

# A package's staging folder (cpack installs by component) is no install to undo.
if(CMAKE_INSTALL_COMPONENT)
  return()
endif()

if(BECKON_FOLDERS_STEP STREQUAL "before")
  set(BECKON_MADE_FOLDERS)
  foreach(dir IN LISTS BECKON_INSTALL_DIRS)
    if(IS_ABSOLUTE "${dir}")
      set(path "$ENV{DESTDIR}${dir}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    while(NOT path STREQUAL "" AND NOT IS_DIRECTORY "${path}" AND NOT path IN_LIST BECKON_MADE_FOLDERS)
      list(APPEND BECKON_MADE_FOLDERS "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  return()
endif()

set(folders)
foreach(path IN LISTS BECKON_MADE_FOLDERS)
  if(IS_DIRECTORY "${path}")
    list(APPEND folders "${path}")
  endif()
endforeach()
if(EXISTS "${BECKON_FOLDERS_LIST}")
  file(STRINGS "${BECKON_FOLDERS_LIST}" earlier)
  foreach(path IN LISTS earlier)
    if(IS_DIRECTORY "${path}")
      list(APPEND folders "${path}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(JOIN folders "\n" content)
if(folders)
  string(APPEND content "\n")
endif()
file(WRITE "${BECKON_FOLDERS_LIST}" "${content}")
