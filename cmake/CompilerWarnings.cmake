# Warnings are kept at zero; every target of the project opts in here.
function(kestran_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wconversion -Wsign-conversion -Wnon-virtual-dtor)
endfunction()
