# The release's version and date come from the top entry of packaging/changelog, the one place
# where a release is written down; the manual page and the AppStream metadata take them from here.
# Sets LPT_RELEASE_DATE (YYYY-MM-DD). A top entry whose version is not the project's stops the
# configure: the package would otherwise carry a changelog that does not describe it.
set(lpt_changelog ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lpt_changelog})
file(STRINGS ${lpt_changelog} changelog_lines)

list(GET changelog_lines 0 first_line)
if(NOT first_line MATCHES "^lptanalyzer \\(([^)]+)\\) ")
  message(FATAL_ERROR "${lpt_changelog}: the first line is no entry heading: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${lpt_changelog}: the top entry is version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}")
endif()

# The first trailer line, e.g. " -- name <mail>  Wed, 23 Dec 2026 12:00:00 +0000".
set(LPT_RELEASE_DATE "")
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- .+>  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(month_name ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${month_name} month_index)
    if(month_index LESS 0)
      message(FATAL_ERROR "${lpt_changelog}: unknown month ${month_name} in: ${line}")
    endif()
    math(EXPR month "${month_index} + 1")
    string(LENGTH "${day}" day_digits)
    if(day_digits EQUAL 1)
      set(day 0${day})
    endif()
    if(month LESS 10)
      set(month 0${month})
    endif()
    set(LPT_RELEASE_DATE ${year}-${month}-${day})
    break()
  endif()
endforeach()
if(LPT_RELEASE_DATE STREQUAL "")
  message(FATAL_ERROR "${lpt_changelog}: the top entry has no trailer line with a date")
endif()
