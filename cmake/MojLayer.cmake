# moj_layer(TARGET FOLDER): TARGET's headers are included as "FOLDER/name.h" from an include
# directory of the folder's own (in the build tree, a link to the one source folder), not from
# the project root. A target therefore sees its own layer's headers and those of the layers it
# links, and an include of any other layer does not compile.
function(moj_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
