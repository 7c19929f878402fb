# Emscripten build settings (Debian's emscripten). em++ does not search /usr/include, so the
# header-only libraries we use are linked into an include folder of the build.
set(VELMORA_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${VELMORA_WEB_INCLUDE})
foreach(lib nlohmann)
  if(EXISTS /usr/include/${lib} AND NOT EXISTS ${VELMORA_WEB_INCLUDE}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${VELMORA_WEB_INCLUDE}/${lib} SYMBOLIC)
  endif()
endforeach()
foreach(hdr pcg_random.hpp pcg_uint128.hpp)
  if(EXISTS /usr/include/${hdr} AND NOT EXISTS ${VELMORA_WEB_INCLUDE}/${hdr})
    file(CREATE_LINK /usr/include/${hdr} ${VELMORA_WEB_INCLUDE}/${hdr} SYMBOLIC)
  endif()
endforeach()
# The module is built without RTTI (below); pcg_extras.hpp names a type with typeid in a printing
# helper we never call, so the build keeps a copy that prints a fixed word there instead.
if(EXISTS /usr/include/pcg_extras.hpp)
  set(pcg_extras ${VELMORA_WEB_INCLUDE}/pcg_extras.hpp)
  if(IS_SYMLINK ${pcg_extras})
    file(REMOVE ${pcg_extras})  # an older build's link: writing through it would change the system's
  endif()
  file(READ /usr/include/pcg_extras.hpp text)
  string(REPLACE "typeid(T).name()" "\"(type)\"" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/pcg_extras.hpp.new "${text}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/pcg_extras.hpp.new ${pcg_extras} ONLY_IF_DIFFERENT)
endif()
include_directories(SYSTEM ${VELMORA_WEB_INCLUDE})
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Sized for download: no RTTI (its type names alone were a third of the module's data; the game
# needs none) and link-time optimisation across the layers.
add_compile_options(-fno-rtti -flto)
add_link_options(-flto)
# Layers that look for pcg-cpp with find_path find it in the same include folder.
set(VELMORA_PCG_INCLUDE ${VELMORA_WEB_INCLUDE} CACHE PATH "pcg-cpp headers for the Emscripten build")
# The module is sized for download: -Os makes it about 15 % smaller gzipped than -O3, and the C++
# share of a frame stays a fraction of a millisecond.
set(VELMORA_WEB_OPT "-Os" CACHE STRING "Optimisation flags of the web module")
set(CMAKE_CXX_FLAGS_RELEASE "${VELMORA_WEB_OPT} -DNDEBUG")
