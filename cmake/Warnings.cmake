# Warnings on everywhere; GLIMMERDRIFT_WERROR=ON (set by .ci/run) makes them errors.
option(GLIMMERDRIFT_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(GLIMMERDRIFT_WERROR)
  add_compile_options(-Werror)
endif()
if(GLIMMERDRIFT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
