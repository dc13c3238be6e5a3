# Fails when a source under SOURCE_DIR turns an exception into text itself: every failure the
# user reads is worded by errorMessage, in BOUNDARY (relative to SOURCE_DIR), the one place that
# reads an exception's what() or the core's errorDescription().
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp")
foreach(source IN LISTS sources)
    if(source STREQUAL "${SOURCE_DIR}/${BOUNDARY}")
        continue()
    endif()
    file(STRINGS "${source}" uses REGEX "(\\.|->)(what|errorDescription)[ \t]*\\(")
    if(uses)
        message(FATAL_ERROR "${source} words a failure past errorMessage: ${uses}")
    endif()
endforeach()
message(STATUS "Failures reach the user through ${BOUNDARY} only")
