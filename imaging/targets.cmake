# The MJPEG codec installer, installed beside the presenter under the name
# the self-check starts it by.
add_executable(mjpegcodec ${CMAKE_CURRENT_LIST_DIR}/codecinstaller_main.cpp)
target_link_libraries(mjpegcodec PRIVATE imaging platform ipc)
set_target_properties(mjpegcodec PROPERTIES OUTPUT_NAME "mjpegcodecv3.2.4.exe" SUFFIX "")
install(PROGRAMS $<TARGET_FILE:mjpegcodec> DESTINATION .)
