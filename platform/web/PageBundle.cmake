# Writes the page's scripts as shipped: the modules of JS_DIR (web/js, with the draw-command layout
# written from HEADER beside them in STAGE) bundled into one minified module OUT_DIR/js/main.js, and
# Emscripten's glue GLUE minified into OUT_DIR/velmora.js. One module instead of a chain of imports
# is one request before the first frame instead of three rounds of them. The glue runs inside a
# function so its names can be shortened; it still takes its settings from window.Module.
# TEST_BUILD (ON or OFF) becomes the constant VELMORA_TEST_BUILD of the modules: the test build's
# code (the test hook, the ad-timing switches) is left out of the shipped bundle altogether. EXTRA:
# modules the build wrote (js/first-pictures.js), bundled with the others. PRELOADS: preload links
# for the first screen's pictures, put in OUT_DIR/index.html in place of its marker line.
foreach(v ESBUILD JS_DIR HEADER STAGE GLUE OUT_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "${v} not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/js)
file(GLOB modules ${JS_DIR}/*.js)
file(COPY ${modules} ${EXTRA} DESTINATION ${STAGE}/js)
execute_process(COMMAND ${CMAKE_COMMAND} -DHEADER=${HEADER} -DOUT=${STAGE}/js/draw-layout.js
  -P ${CMAKE_CURRENT_LIST_DIR}/DrawLayout.cmake RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "writing the draw-command layout failed")
endif()

if(TEST_BUILD)
  set(test_build true)
else()
  set(test_build false)
endif()
file(REMOVE_RECURSE ${OUT_DIR}/js)
execute_process(COMMAND ${ESBUILD} ${STAGE}/js/main.js --bundle --format=esm --minify --target=es2020
  --define:VELMORA_TEST_BUILD=${test_build}
  --log-level=warning --outfile=${OUT_DIR}/js/main.js RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "bundling the page's modules failed")
endif()

if(PRELOADS)
  file(READ ${PRELOADS} links)
  file(READ ${OUT_DIR}/index.html page)
  string(REPLACE "<!-- first screen's pictures -->\n" "${links}" page "${page}")
  file(WRITE ${OUT_DIR}/index.html "${page}")
endif()

file(READ ${GLUE} glue)
file(WRITE ${STAGE}/velmora.js "(function(){var Module=window.Module;\n${glue}\n})();\n")
execute_process(COMMAND ${ESBUILD} ${STAGE}/velmora.js --minify --target=es2020 --log-level=warning
  --outfile=${OUT_DIR}/velmora.js RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "minifying the module's glue failed")
endif()
