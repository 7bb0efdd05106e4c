# The movie example: ten and a half seconds of ffmpeg's test picture,
# 25 frames a second, made at build time.
find_program(QV_FFMPEG ffmpeg)
set(QV_MOVIE_EXAMPLE_DIR ${CMAKE_BINARY_DIR}/examples)
if(QV_FFMPEG)
  add_custom_command(
    OUTPUT ${QV_MOVIE_EXAMPLE_DIR}/movie_example.mp4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_MOVIE_EXAMPLE_DIR}
    COMMAND ${QV_FFMPEG} -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 10.5
            -c:v libx264 -pix_fmt yuv420p ${QV_MOVIE_EXAMPLE_DIR}/movie_example.mp4
    COMMENT "Making the example movie"
    VERBATIM)
  add_custom_target(movie_example_assets ALL DEPENDS ${QV_MOVIE_EXAMPLE_DIR}/movie_example.mp4)
else()
  message(WARNING "ffmpeg not found: the movie example has no movie")
endif()
