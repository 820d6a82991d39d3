# moj_layer(TARGET FOLDER): TARGET's headers are included as "FOLDER/name.h" from an include
# directory of the folder's own (in the build tree, a link to the one source folder), not from
# the project root. A target therefore sees its own layer's headers and those of the layers it
# links, and an include of any other layer does not compile.
function(moj_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  set(link ${root}/${folder})
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL source)
      file(REMOVE ${link}) # a build tree configured before from a source tree elsewhere
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
