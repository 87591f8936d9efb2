# Links the programs of the WebAssembly build: every program runs under node (the tests, the
# unattended demo, the converters); web/ adds the pages.
foreach(program plndemo plnimages ttf2plr chr2plr fnt2plr plncpu plnview pelrin_bench)
    if(TARGET ${program})
        pelrin_web_node(${program})
    endif()
endforeach()
add_subdirectory(web)
