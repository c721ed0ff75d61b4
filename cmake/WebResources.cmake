# The editor's page, compiled into the program as the resource table
# (namespace BinaryData). Everything under WebUI/ goes in, plus three files
# the repository does not carry: JUCE's script library, taken from the
# unpacked JUCE, and the segment display face from the system's fonts-dseg
# package, renamed to the file name the page asks for. The fourteen-segment
# cut: preset names are words, and a seven-segment face cannot draw a K, an M
# or a W.

set(MORKHAAL_WEBUI_DIR "${CMAKE_SOURCE_DIR}/WebUI")
set(MORKHAAL_SEGMENT_FONT "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf"
    CACHE FILEPATH "Segment display TrueType face served to the page as fonts/digital-7.ttf")

# Serving the page straight from WebUI/ lets a page change show up on the
# next reload without a rebuild. Off by default: a build for users has no
# business reading files from the build machine's source folder.
option(MORKHAAL_WEBUI_DEV_ROUTE "Serve the page from the WebUI source folder when it exists" OFF)

set(juce_script_dir "${MORKHAAL_JUCE_DIR}/modules/juce_gui_extra/native/javascript")
foreach(script index.js check_native_interop.js)
    if(NOT EXISTS "${juce_script_dir}/${script}")
        message(FATAL_ERROR "JUCE's ${script} is missing from ${juce_script_dir}: run scripts/bootstrap.sh")
    endif()
endforeach()
if(NOT EXISTS "${MORKHAAL_SEGMENT_FONT}")
    message(FATAL_ERROR "The segment display face ${MORKHAAL_SEGMENT_FONT} is missing: run scripts/bootstrap.sh "
                        "(it installs fonts-dseg) or point MORKHAAL_SEGMENT_FONT at another TrueType face")
endif()

# The copies are made at build time, so a changed JUCE or font is picked up
# without reconfiguring; the folder names match the page's own layout.
set(web_extra_dir "${CMAKE_BINARY_DIR}/webui-extra")
set(web_extra_files
    "${web_extra_dir}/fonts/digital-7.ttf"
    "${web_extra_dir}/juce/check_native_interop.js"
    "${web_extra_dir}/juce/index.js")
add_custom_command(
    OUTPUT ${web_extra_files}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${web_extra_dir}/fonts" "${web_extra_dir}/juce"
    COMMAND "${CMAKE_COMMAND}" -E copy "${MORKHAAL_SEGMENT_FONT}" "${web_extra_dir}/fonts/digital-7.ttf"
    COMMAND "${CMAKE_COMMAND}" -E copy "${juce_script_dir}/index.js" "${juce_script_dir}/check_native_interop.js"
            "${web_extra_dir}/juce/"
    DEPENDS "${MORKHAAL_SEGMENT_FONT}" "${juce_script_dir}/index.js" "${juce_script_dir}/check_native_interop.js"
    VERBATIM)

# The page's own files. Hidden files and tooling folders are not part of the
# page. Local copies of the three build-time files (a page opened straight
# from the folder in a browser wants them) are left out in favour of the
# build's own.
file(GLOB_RECURSE webui_found LIST_DIRECTORIES false CONFIGURE_DEPENDS
     RELATIVE "${MORKHAAL_WEBUI_DIR}" "${MORKHAAL_WEBUI_DIR}/*")
set(webui_files)
foreach(rel IN LISTS webui_found)
    get_filename_component(leaf "${rel}" NAME)
    if(rel MATCHES "(^|/)\\." OR rel MATCHES "(^|/)(node_modules|tests?)/"
       OR rel MATCHES "^(fonts/digital-7\\.ttf|juce/index\\.js|juce/check_native_interop\\.js)$"
       OR leaf MATCHES "^(package(-lock)?\\.json|README.*)$"
       OR leaf MATCHES "\\.(md|map)$")
        continue()
    endif()
    list(APPEND webui_files "${MORKHAAL_WEBUI_DIR}/${rel}")
endforeach()

# Table order: the page's known files first, in a fixed order, then anything
# added later, alphabetically. The lookup matches names exactly, so the order
# only keeps the generated table stable from build to build.
set(known_order
    _shot.html skarn-ui.css digital-7.ttf background.jpg credit.png knob.png logo.png plate.png
    screw.png index.html juce-bridge.js check_native_interop.js index.js style.css ui.js)
set(all_files ${webui_files} ${web_extra_files})
set(table_files)
foreach(name IN LISTS known_order)
    foreach(path IN LISTS all_files)
        get_filename_component(leaf "${path}" NAME)
        if(leaf STREQUAL name)
            list(APPEND table_files "${path}")
        endif()
    endforeach()
endforeach()
set(other_files)
foreach(path IN LISTS all_files)
    if(NOT path IN_LIST table_files)
        list(APPEND other_files "${path}")
    endif()
endforeach()
list(SORT other_files)
list(APPEND table_files ${other_files})

# The table is looked up by file name alone, so two files of one name would
# hide each other; say so now rather than serve the wrong one.
set(leaf_names)
foreach(path IN LISTS table_files)
    get_filename_component(leaf "${path}" NAME)
    if(leaf IN_LIST leaf_names)
        message(FATAL_ERROR "Two page files are named ${leaf}; the resource table needs unique file names")
    endif()
    list(APPEND leaf_names "${leaf}")
endforeach()

juce_add_binary_data(morkhaal_webui NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${table_files})

set(MORKHAAL_WEBUI_DEV_ROOT "")
if(MORKHAAL_WEBUI_DEV_ROUTE)
    set(MORKHAAL_WEBUI_DEV_ROOT "${MORKHAAL_WEBUI_DIR}")
endif()
