# cmake -DGZIP=... -DIN=... -DOUT=... -P gzip_file.cmake
# Compresses IN into OUT at the highest level and without name or time stamp (gzip -9n), as Debian
# wants manual pages and changelogs: the same input gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip ${IN} failed: ${status}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
