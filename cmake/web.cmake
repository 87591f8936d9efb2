# The WebAssembly build (configured with emcmake): zlib, libpng and FreeType come from the tree that
# scripts/web-deps.sh builds, SDL2 stays out (the page has its own display back end), the vector
# forms compile through Emscripten's SIMD translation, and programs are linked for node (tests,
# unattended runs, with the host's files) or for the page (pelrin_web_page).
set(PELRIN_WASM_DEPS "${PROJECT_SOURCE_DIR}/build/wasm-deps" CACHE PATH "zlib, libpng and FreeType built for WebAssembly")
option(PELRIN_WEB_SIMD "compile the vector forms for WebAssembly SIMD (simd128)" ON)
list(APPEND CMAKE_FIND_ROOT_PATH "${PELRIN_WASM_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${PELRIN_WASM_DEPS}")
set(ZLIB_ROOT "${PELRIN_WASM_DEPS}")
set(ZLIB_INCLUDE_DIR "${PELRIN_WASM_DEPS}/include" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY "${PELRIN_WASM_DEPS}/lib/libz.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "${PELRIN_WASM_DEPS}/include" CACHE PATH "" FORCE)
set(PNG_LIBRARY "${PELRIN_WASM_DEPS}/lib/libpng16.a" CACHE FILEPATH "" FORCE)
set(FREETYPE_INCLUDE_DIR_ft2build "${PELRIN_WASM_DEPS}/include/freetype2" CACHE PATH "" FORCE)
set(FREETYPE_INCLUDE_DIR_freetype2 "${PELRIN_WASM_DEPS}/include/freetype2" CACHE PATH "" FORCE)
set(FREETYPE_LIBRARY "${PELRIN_WASM_DEPS}/lib/libfreetype.a" CACHE FILEPATH "" FORCE)

# Every program: memory that grows, exit codes that reach the host, C++ exceptions caught.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sEXIT_RUNTIME=1
                 -sDISABLE_EXCEPTION_CATCHING=0)
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)

# A program run by node: the host's files as they are, and node's environment seen by getenv.
function(pelrin_web_node target)
    target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
                        "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/node_env.js")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/node_env.js)
endfunction()

# A program shown in the page: NAME.html with the canvas back end, its waits yielding to the
# browser, the files of FILES (host path@page path each) packed beside it and loaded before it
# starts, ARGUMENTS as its command line and TITLE as the page's title (default: Pelrin).
function(pelrin_web_page target)
    cmake_parse_arguments(PAGE "" "TITLE" "FILES;ARGUMENTS" ${ARGN})
    if(NOT PAGE_TITLE)
        set(PAGE_TITLE Pelrin)
    endif()
    # One shell for every page, with the program's title.
    set(shell ${CMAKE_CURRENT_BINARY_DIR}/${target}_shell.html)
    configure_file(${PROJECT_SOURCE_DIR}/web/shell.html ${shell} @ONLY)
    if(PAGE_ARGUMENTS)
        list(TRANSFORM PAGE_ARGUMENTS PREPEND "'")
        list(TRANSFORM PAGE_ARGUMENTS APPEND "'")
        list(JOIN PAGE_ARGUMENTS ", " _args)
        set(_args_js ${CMAKE_CURRENT_BINARY_DIR}/${target}_arguments.js)
        file(WRITE ${_args_js} "// The program's command line in the page.\nModule['arguments'] = [${_args}];\n")
        target_link_options(${target} PRIVATE "SHELL:--pre-js ${_args_js}")
    endif()
    set(page ${PROJECT_SOURCE_DIR}/web)
    target_link_options(${target} PRIVATE -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
        "SHELL:-sASYNCIFY_IMPORTS=['pelrin_page_wait_frame','pelrin_page_sleep']"
        -sMINIFY_HTML=0 -sEXPORTED_RUNTIME_METHODS=['ENV','FS'] -sFORCE_FILESYSTEM=1 "SHELL:--shell-file ${shell}"
        "SHELL:--pre-js ${page}/page_start.js")
    foreach(f IN LISTS PAGE_FILES)
        target_link_options(${target} PRIVATE "SHELL:--preload-file ${f}")
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${shell} ${page}/pelrin_page.js
                 ${page}/page_start.js)
    set_target_properties(${target} PROPERTIES SUFFIX ".html")
endfunction()
