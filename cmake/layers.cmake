# Each src/ library gets an include root of its own: a folder in the build tree with links to its own source
# folder and to the folders its row of layers.txt allows, and nothing else. An include from a layer above or
# beside it then fails to compile, not only in scripts/check-layers. Tests and benchmarks see all of src/.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt GPR_LAYER_ROWS REGEX "^[^#]")

function(gpr_give_include_roots)
  foreach(row IN LISTS GPR_LAYER_ROWS)
    string(REGEX REPLACE "[ \t]+" ";" row "${row}")
    list(POP_FRONT row dir)
    # tools/cu-sim gets no root: it sees only its own folder.
    if(NOT dir MATCHES "^src/(.+)$" OR NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    set(own ${CMAKE_MATCH_1})
    string(REPLACE "/" "-" name ${own})  # one flat folder per library: no root inside another
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    file(REMOVE_RECURSE ${root})  # removes the links of an older table, never what they point to
    list(APPEND row ${own})
    list(SORT row)  # a folder before its subfolders, which its link already brings along
    foreach(folder IN LISTS row)
      cmake_path(GET folder PARENT_PATH parent)
      if(parent AND IS_SYMLINK ${root}/${parent})
        continue()
      endif()
      file(MAKE_DIRECTORY ${root}/${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      target_include_directories(${target} PRIVATE ${root})
    endforeach()
  endforeach()
endfunction()
