# cmake -DPAGE=<page sources> -DNPM=<node_modules> -DOUT=<dir> -DPRIVATE=<ON|OFF> -P StagePrivatePage.cmake
#
# Stages the page of a build into OUT: the page as JoinPage.cmake makes it from
# PAGE, with the Keccak-256 hash (which checks Monero addresses) appended to the
# page script.
# A private page (PRIVATE) also gets the QR encoder appended, the Inter font
# (latin subset, the four weights the style sheet uses, WOFF2) with a style
# sheet of its own under /fonts/, and the colour SVG coin icons under /icons/.
# Settings are filled in later by the packer.
foreach(var PAGE NPM OUT)
  if(NOT ${var})
    message(FATAL_ERROR "StagePrivatePage: ${var} is not set")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/JoinPage.cmake")

function(package_version package out)
  file(READ "${NPM}/${package}/package.json" manifest)
  string(JSON version GET "${manifest}" version)
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# The page stays one classic script: what is packed in goes after the page's
# own code, so that the script's 'use strict' still opens it and covers all,
# and the packer hashes the script as served.
#
# Keccak-256 from @noble/hashes, whose files are ES modules: sha3.js imports
# only from utils.js, which imports nothing. Each goes, without its import and
# export keywords, into a function of its own, so that their names stay apart
# from each other's and the page's: utils.js hands sha3.js the names it
# imports, and the page sees only `keccak256`.
package_version(@noble/hashes noble_version)
file(READ "${NPM}/@noble/hashes/utils.js" noble_utils)
file(READ "${NPM}/@noble/hashes/sha3.js" noble_sha3)
if(NOT noble_sha3 MATCHES "\nimport {([^}]*)} from '\\./utils\\.js';")
  message(FATAL_ERROR "StagePrivatePage: @noble/hashes ${noble_version}: sha3.js imports in an unknown form")
endif()
set(noble_names "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\nimport {[^}]*} from '\\./utils\\.js';" "\n" noble_sha3 "${noble_sha3}")
foreach(part noble_utils noble_sha3)
  string(REGEX REPLACE "\nexport (function|async function|const|let|class) " "\n\\1 " ${part} "${${part}}")
  if(${part} MATCHES "\n(import|export)[ {*]" OR ${part} MATCHES "import\\(")
    message(FATAL_ERROR "StagePrivatePage: @noble/hashes ${noble_version} has module statements of an unknown form")
  endif()
endforeach()
if(noble_names MATCHES " as |[^A-Za-z0-9_$, \n]")
  message(FATAL_ERROR "StagePrivatePage: @noble/hashes ${noble_version}: sha3.js imports in an unknown form")
endif()
file(APPEND "${OUT}/app.js"
     "\n// ---- Keccak-256: @noble/hashes ${noble_version} (MIT licence, Paul Miller), "
     "packed in at build time ----\n\n"
     "const keccak256 = (() => {\n"
     "const {${noble_names}} = (() => {\n${noble_utils}\nreturn {${noble_names}};\n})();\n"
     "${noble_sha3}\nreturn (bytes) => keccak_256(bytes);\n})();\n")

if(NOT PRIVATE)
  return()
endif()

file(MAKE_DIRECTORY "${OUT}/fonts" "${OUT}/icons")
package_version(qrcode-generator qr_version)
file(READ "${NPM}/qrcode-generator/dist/qrcode.js" encoder)
file(APPEND "${OUT}/app.js"
     "\n// ---- QR encoder: qrcode-generator ${qr_version} (MIT licence, Kazuhiko Arase), "
     "packed in at build time ----\n\n${encoder}")

# One style sheet for the four weights; each face names only its WOFF2 file,
# beside the sheet.
package_version(@fontsource/inter font_version)
set(css "/* Inter, latin subset, from @fontsource/inter ${font_version} (SIL Open Font Licence 1.1, LICENSE.txt). */\n")
foreach(weight 400 500 600 700)
  set(file "inter-latin-${weight}-normal.woff2")
  file(READ "${NPM}/@fontsource/inter/latin-${weight}.css" face)
  string(REGEX REPLACE "src: url\\(\\./files/${file}\\) format\\('woff2'\\)[^;]*;"
         "src: url(${file}) format('woff2');" face "${face}")
  if(NOT face MATCHES "src: url\\(${file}\\) format\\('woff2'\\);")
    message(FATAL_ERROR "StagePrivatePage: @fontsource/inter/latin-${weight}.css has an unknown form")
  endif()
  string(APPEND css "${face}\n")
  file(COPY "${NPM}/@fontsource/inter/files/${file}" DESTINATION "${OUT}/fonts")
endforeach()
file(WRITE "${OUT}/fonts/inter.css" "${css}")
file(COPY_FILE "${NPM}/@fontsource/inter/LICENSE" "${OUT}/fonts/LICENSE.txt")

# Every colour icon of the set: the wallet service may offer any coin, and a
# coin the set lacks simply has no picture.
file(GLOB icons "${NPM}/cryptocurrency-icons/svg/color/*.svg")
if(NOT icons)
  message(FATAL_ERROR "StagePrivatePage: no icons in cryptocurrency-icons/svg/color")
endif()
file(COPY ${icons} DESTINATION "${OUT}/icons")
