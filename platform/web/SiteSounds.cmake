# The site ships each sound once: where assets/sounds holds a sound as WAV and as Ogg Vorbis (the
# WAV times the sound on the headless platform), the WAV is left out of the site. WEB_DIR: the site.
file(GLOB wavs ${WEB_DIR}/assets/sounds/*.wav)
foreach(wav IN LISTS wavs)
  string(REGEX REPLACE "\\.wav$" ".ogg" ogg ${wav})
  if(EXISTS ${ogg})
    file(REMOVE ${wav})
  endif()
endforeach()
