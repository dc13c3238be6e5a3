# Installs the application under a fresh prefix and checks it as a Linux desktop would find it:
# the menu entry (valid, starting the installed program, with an installed icon), the icon in the
# hicolor theme at every size, the project file type by name and by content, and the program
# itself answering its command line without a display.
function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(share "${prefix}/share")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component Application
    RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
    fail("install failed")
endif()

set(entry "${share}/applications/kestrune-laser.desktop")
execute_process(COMMAND desktop-file-validate "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(result OR said)
    fail("desktop-file-validate: ${result} ${said}")
endif()

file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
file(STRINGS "${entry}" types REGEX "^MimeType=")
if(NOT exec MATCHES "^Exec=([^ ]+) %f$" OR NOT EXISTS "${prefix}/bin/${CMAKE_MATCH_1}")
    fail("the entry does not start the installed program: ${exec}")
endif()
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS "${share}/icons/hicolor/scalable/apps/${icon}.svg")
    fail("no scalable icon named ${icon}")
endif()
# A PNG's width and height are the big-endian words at bytes 16 and 20.
foreach(size 16 24 32 48 64 128 256)
    set(png "${share}/icons/hicolor/${size}x${size}/apps/${icon}.png")
    if(NOT EXISTS "${png}")
        fail("no ${size} px icon")
    endif()
    file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        fail("${png} is ${width} × ${height}")
    endif()
endforeach()

string(REGEX MATCH "^MimeType=([^;\\]+)" types "${types}") # file(STRINGS) writes ";" as "\;"
set(type "${CMAKE_MATCH_1}")
if(NOT EXISTS "${share}/mime/packages/kestrune-laser.xml")
    fail("no file type")
endif()
execute_process(COMMAND update-mime-database "${share}/mime" RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(result)
    fail("update-mime-database: ${said}")
endif()
# A project by its name, and by its content under a name that says nothing: as the studio writes
# it and indented by another program. Another JSON document is not a project.
file(COPY_FILE "${TEST_DATA}/project/full.kslaser" "${WORK_DIR}/Заказ.kslaser")
file(COPY_FILE "${TEST_DATA}/project/full.kslaser" "${WORK_DIR}/compact")
file(COPY_FILE "${TEST_DATA}/project/extras.kslaser" "${WORK_DIR}/indented")
file(WRITE "${WORK_DIR}/other" "{\"layers\":[],\"calibration\":null}")
file(WRITE "${WORK_DIR}/other-anchor" "{\"jobAnchor\":\"north\",\"zoom\":2}")
file(WRITE "${WORK_DIR}/other-layers" "{\"layers\":[{\"name\":\"Фон\",\"visible\":true}],\"width\":300}")
set(projects "Заказ.kslaser" compact indented)
set(others other other-anchor other-layers)
# A new project saved by the studio under a name without an extension ("Заказ"), and projects with
# every first key the studio's writer can produce, compact and indented.
set(saved "${WORK_DIR}/saved")
file(MAKE_DIRECTORY "${saved}")
execute_process(COMMAND "${SAVED_PROJECTS}" "${saved}" RESULT_VARIABLE result ERROR_VARIABLE said)
if(result)
    fail("SavedProjects: ${result} ${said}")
endif()
if(EXISTS "${saved}/Заказ" OR NOT EXISTS "${saved}/Заказ.kslaser")
    fail("a project saved as \"Заказ\" is not named \"Заказ.kslaser\"")
endif()
file(COPY_FILE "${saved}/Заказ.kslaser" "${saved}/Заказ")
list(APPEND projects saved/Заказ.kslaser saved/Заказ)
foreach(first new layers anchor calibration)
    list(APPEND projects saved/${first} saved/${first}-indented)
endforeach()
foreach(name IN LISTS projects others)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CURRENT_DESKTOP --unset=DESKTOP_SESSION
        --unset=KDE_FULL_SESSION --unset=GNOME_DESKTOP_SESSION_ID
        "XDG_DATA_HOME=${share}" "XDG_DATA_DIRS=${share}"
        xdg-mime query filetype "${WORK_DIR}/${name}"
        RESULT_VARIABLE result OUTPUT_VARIABLE found ERROR_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result)
        fail("xdg-mime query filetype ${name}: ${said}")
    endif()
    list(FIND others "${name}" other)
    if(other GREATER -1)
        if(found STREQUAL type)
            fail("another JSON document (${name}) is taken for a project")
        endif()
    elseif(NOT found STREQUAL type)
        fail("${name} is ${found}, not ${type}")
    endif()
endforeach()

# The installed program answers its command line before it starts the window system, so even
# without a display: its help, its version, a refused option (Qt's --help-all among them: the
# program does not offer it), and a second project.
# A locale without a language gets the studio's own, Russian, for Qt's texts too.
set(noDisplay ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM --unset=LANGUAGE
    LC_ALL=C.UTF-8)
execute_process(COMMAND ${noDisplay} "${prefix}/bin/KestruneLaser" --version
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT printed MATCHES "^Kestrune Laser [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    fail("--version without a display: status ${result}, printed: ${printed}, said: ${said}")
endif()
execute_process(COMMAND ${noDisplay} "${prefix}/bin/KestruneLaser" --help
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT printed MATCHES "-h, --help" OR printed MATCHES "help-all")
    fail("--help without a display: status ${result}, printed: ${printed}, said: ${said}")
endif()
execute_process(COMMAND ${noDisplay} "${prefix}/bin/KestruneLaser" --help-all
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(NOT result EQUAL 2 OR NOT said MATCHES "Неизвестный параметр «help-all»")
    fail("--help-all without a display: status ${result}, said: ${said}")
endif()
execute_process(COMMAND ${noDisplay} "${prefix}/bin/KestruneLaser" --frame a.kslaser
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(NOT result EQUAL 2 OR NOT said MATCHES "Неизвестный параметр «frame»")
    fail("an unknown option without a display: status ${result}, said: ${said}")
endif()
execute_process(COMMAND ${noDisplay} "${prefix}/bin/KestruneLaser" a.kslaser b.kslaser
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(NOT result EQUAL 2 OR NOT said MATCHES "Можно открыть только один проект за раз")
    fail("a second project: status ${result}, said: ${said}")
endif()

# The image decoder's helper is installed beside the studio, and a program there imports a
# photograph with it.
if(NOT EXISTS "${prefix}/bin/KestruneImageDecoder")
    fail("the image decoder's helper is not installed beside the studio")
endif()
file(COPY_FILE "${IMPORTED_PHOTO}" "${prefix}/bin/ImportedPhoto")
execute_process(COMMAND "${prefix}/bin/ImportedPhoto" "${TEST_DATA}/halves.heic"
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE said)
if(result OR NOT printed STREQUAL "32 16\n")
    fail("a photograph imported beside the installed studio: status ${result}, printed: ${printed}, said: ${said}")
endif()
