# The demo's sound made into a constant-Q spectrogram scene by
# qvspectrogram, at build time into build/examples/grid:
# demo_grid.iv with demo_grid.aqt, demo_grid.grid and demo_grid.env.
set(QV_GRID_DIR ${CMAKE_BINARY_DIR}/examples/grid)
add_custom_command(
  OUTPUT ${QV_GRID_DIR}/demo_grid.iv ${QV_GRID_DIR}/demo_grid.grid
         ${QV_GRID_DIR}/demo_grid.aqt ${QV_GRID_DIR}/demo_grid.env
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_GRID_DIR}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:qvspectrogram> ${CMAKE_BINARY_DIR}/examples/demo/demo.wav ${QV_GRID_DIR}/demo_grid.iv
  DEPENDS qvspectrogram ${CMAKE_BINARY_DIR}/examples/demo/demo.wav
  COMMENT "Making the spectrogram scene of the demo's sound")
add_custom_target(qvGridExample ALL DEPENDS ${QV_GRID_DIR}/demo_grid.iv)
add_dependencies(qvGridExample qvDemo)
