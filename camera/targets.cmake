# The closed USB camera SDK's stand-in, a shared library of its own. The USB
# camera API imports its entry points by name, so every program linked with
# the camera library binds it at load time.
add_library(SPHCAM SHARED ${CMAKE_CURRENT_LIST_DIR}/sphcam/Sphcam.cpp)
target_link_libraries(camera PUBLIC SPHCAM)
