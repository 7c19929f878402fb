# Emscripten build settings (Debian's emscripten). em++ does not search /usr/include, so the
# header-only libraries we use are linked into an include folder of the build.
set(VELMORA_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${VELMORA_WEB_INCLUDE})
foreach(lib nlohmann)
  if(EXISTS /usr/include/${lib} AND NOT EXISTS ${VELMORA_WEB_INCLUDE}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${VELMORA_WEB_INCLUDE}/${lib} SYMBOLIC)
  endif()
endforeach()
foreach(hdr pcg_random.hpp pcg_extras.hpp pcg_uint128.hpp)
  if(EXISTS /usr/include/${hdr} AND NOT EXISTS ${VELMORA_WEB_INCLUDE}/${hdr})
    file(CREATE_LINK /usr/include/${hdr} ${VELMORA_WEB_INCLUDE}/${hdr} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${VELMORA_WEB_INCLUDE})
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Layers that look for pcg-cpp with find_path find it in the same include folder.
set(VELMORA_PCG_INCLUDE ${VELMORA_WEB_INCLUDE} CACHE PATH "pcg-cpp headers for the Emscripten build")
# The module is sized for download: -Os makes it about 15 % smaller gzipped than -O3, and the C++
# share of a frame stays a fraction of a millisecond.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
