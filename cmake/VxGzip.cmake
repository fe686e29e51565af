# cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> -P VxGzip.cmake
# Compresses INPUT as Debian wants it, reproducibly: the most compression, no name and no time stamp in
# the header (gzip -9n). OUTPUT appears whole or not at all.
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}.part" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gzip failed (${status}) on ${INPUT}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
