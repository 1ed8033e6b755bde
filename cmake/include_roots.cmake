# Each library of the host and the core gets an include root of its own that
# holds only its folder (a link to it), so that an include can only name that
# library or one below it: nothing in core/ can reach engine/, and nothing in
# facilities/ can reach the application's services/.
function(sorvane_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
