# The closed USB camera SDK's stand-in: the presenter binds it at load time
# (it must be present for Video to start) and calls none of it.
add_library(SPHCAM SHARED ${CMAKE_CURRENT_LIST_DIR}/sphcam/Sphcam.cpp)
