# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix, moves the whole tree somewhere else, and runs it
# from there: the program answers --version, and the installed data are found beside it. Given
# APPSTREAMCLI, the installed desktop entry and metainfo are also checked together.
#   cmake -DBUILD_DIR=... -DUI_TESTS=.../ui_tests -DWORK_DIR=... [-DAPPSTREAMCLI=...]
#         -P RelocatedInstall.cmake
string(RANDOM LENGTH 10 tag)
set(root "${WORK_DIR}/relocated-${tag}")
set(installed "${root}/installed")
set(moved "${root}/moved elsewhere")

function(check rc what)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${root}")
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${installed}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
check("${rc}" "cmake --install failed")
file(RENAME "${installed}" "${moved}")

execute_process(COMMAND "${moved}/bin/velmoor-gui" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_VARIABLE complaints)
check("${rc}" "velmoor-gui --version failed: ${complaints}")
if(NOT version MATCHES "^velmoor-gui [0-9.]+\n$")
  check(1 "velmoor-gui --version said: ${version}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "VELMOOR_INSTALLED_PREFIX=${moved}"
                        QT_QPA_PLATFORM=offscreen "${UI_TESTS}" InstalledTreeTest
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
check("${rc}" "the installed tree is not complete:\n${said}")

if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --no-net --pedantic "${moved}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT said MATCHES "^✔ Validation was successful\\.\n$")
    check(1 "appstreamcli validate-tree:\n${said}")
  endif()
endif()
file(REMOVE_RECURSE "${root}")
