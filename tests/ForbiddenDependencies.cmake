# Fails when a source under SOURCE_DIR includes a header it must not, or the target NAME links a
# library it must not. FORBIDDEN names the rule: "Qt" keeps the core free of Qt altogether,
# "QtGui" keeps the store free of Qt GUI and widgets (it is tested headless and views never
# live in it).
if(FORBIDDEN STREQUAL "Qt")
    set(include_pattern "Q[A-Za-z]+|Qt[A-Za-z]*/")
    set(link_pattern "Qt[0-9]*::|Qt[0-9]*Core|Qt[0-9]*Gui|Qt[0-9]*Widgets")
    set(what "Qt")
elseif(FORBIDDEN STREQUAL "QtGui")
    set(include_pattern "QtGui/|QtWidgets/|Q(Widget|Application|Painter|Image|Pixmap|Color|Font|Icon|Dialog|MessageBox|FileDialog|Label|PushButton|GuiApplication)[>\"]")
    set(link_pattern "Qt[0-9]*::(Gui|Widgets)|Qt[0-9]*(Gui|Widgets)")
    set(what "Qt GUI and widgets")
else()
    message(FATAL_ERROR "Unknown rule: ${FORBIDDEN}")
endif()

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${include_pattern})")
    if(includes)
        message(FATAL_ERROR "${source} includes ${what}: ${includes}")
    endif()
endforeach()
file(READ "${LINKS_FILE}" links)
if(links MATCHES "${link_pattern}")
    message(FATAL_ERROR "${NAME} links ${what}: ${links}")
endif()
message(STATUS "${NAME} is free of ${what}")
