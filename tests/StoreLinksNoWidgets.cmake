# Fails when a store source includes a Qt GUI or widget header or the store links QtGui or
# QtWidgets: the store is tested headless and views never live in it.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui/|QtWidgets/|Q(Widget|Application|Painter|Image|Pixmap|Color|Font|Icon|Dialog|MessageBox|FileDialog|Label|PushButton|GuiApplication)[>\"])")
    if(includes)
        message(FATAL_ERROR "${source} includes a GUI header: ${includes}")
    endif()
endforeach()
file(READ "${LINKS_FILE}" links)
if(links MATCHES "Qt[0-9]*::(Gui|Widgets)|Qt[0-9]*(Gui|Widgets)")
    message(FATAL_ERROR "Store links Qt GUI: ${links}")
endif()
message(STATUS "Store is free of Qt GUI and widgets")
