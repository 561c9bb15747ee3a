# Layers the compiler holds. Every include names its file from the top of the tree
# ("platform/host/Host.h"), so each target gets, in place of the top of the tree, a folder
# in the build tree with links to the folders of the layers it may use and nothing else:
# there a door library file that includes a host header does not build. The modelled PC's
# headers are linked one by one, so its folder can be allowed without platform/host and
# platform/sim inside it; a room of the host (platform/host/watch) can be allowed without
# the rest of the host. The folder is made afresh each time, so a layer once allowed as a
# whole and now by rooms (or the other way round) leaves no link behind.
set(BECKON_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

function(beckon_layers target)
  set(root ${BECKON_LAYERS_DIR}/${target})
  # Removes the links, never what they point at.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(layer ${ARGN})
    if(layer STREQUAL "platform")
      file(MAKE_DIRECTORY ${root}/platform)
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.h)
      foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/platform/${name} SYMBOLIC)
      endforeach()
    else()
      get_filename_component(parent ${root}/${layer} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()
