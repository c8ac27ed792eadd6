# Run by the build (cmake -P): fails when a file of a layer includes a header of a layer
# it must reach only through another. Given DIR (the layer's sources), REFUSED (layer
# names separated by commas), LAYER (for the message) and STAMP (touched on success).
file(GLOB_RECURSE files ${DIR}/*.h ${DIR}/*.cpp)
string(REPLACE "," "|" names "${REFUSED}")
set(found "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${names})/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel ${DIR} ${f})
    string(APPEND found "\n  ${LAYER}/${rel}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the ${LAYER} layer reaches ${REFUSED} only through the layers between; "
                      "these files include them directly:${found}")
endif()
file(TOUCH ${STAMP})
