# Puts the browser's site together (cmake -P, from the site target of cmake/web.cmake): the page,
# the program and the data, each file but the page under a name that carries the first 16 hex
# digits of its content's SHA-256 (frostlume.0123456789abcdef.wasm), so that a browser never pairs
# a new page with a cached old program. The page gets the list of the files, by the names the
# program knows them by, with their hashed names and sizes (its loader counts the bytes against
# them). Files left from an earlier build are removed; a file that did not change keeps its time.
#   SITE      the site's folder
#   PAGE      the page (web/index.html)
#   PROGRAM   the program's files (frostlume.js, frostlume.wasm), at the site's top
#   DATA      the data files, into data/
foreach(variable SITE PAGE PROGRAM DATA)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "web_site.cmake: ${variable} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" PROGRAM "${PROGRAM}")
string(REPLACE "|" ";" DATA "${DATA}")

file(MAKE_DIRECTORY ${SITE}/data)
set(kept index.html)
set(entries "")
macro(add_site_file source folder)
  get_filename_component(name ${source} NAME)
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(extension ${source} LAST_EXT)
  file(SHA256 ${source} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  file(SIZE ${source} size)
  set(hashed "${folder}${stem}.${hash}${extension}")
  file(COPY_FILE ${source} ${SITE}/${hashed} ONLY_IF_DIFFERENT)
  list(APPEND kept ${hashed})
  list(APPEND entries "\"${folder}${name}\": {\"path\": \"${hashed}\", \"size\": ${size}}")
endmacro()
foreach(source ${PROGRAM})
  add_site_file(${source} "")
endforeach()
foreach(source ${DATA})
  add_site_file(${source} "data/")
endforeach()
list(JOIN entries ",\n    " entries)

file(READ ${PAGE} page)
string(FIND "${page}" "{/*SITE_FILES*/}" marker)
if(marker LESS 0)
  message(FATAL_ERROR "web_site.cmake: ${PAGE} has no {/*SITE_FILES*/}")
endif()
string(REPLACE "{/*SITE_FILES*/}" "{\n    ${entries}\n  }" page "${page}")
file(WRITE ${SITE}/index.html.new "${page}")
file(COPY_FILE ${SITE}/index.html.new ${SITE}/index.html ONLY_IF_DIFFERENT)
file(REMOVE ${SITE}/index.html.new)

# What an earlier build left: other hashed names, and compressed copies of files no longer here.
file(GLOB_RECURSE present RELATIVE ${SITE} ${SITE}/*)
foreach(file ${present})
  string(REGEX REPLACE "\\.(br|gz)$" "" base "${file}")
  list(FIND kept "${base}" at)
  if(at LESS 0)
    file(REMOVE ${SITE}/${file})
  endif()
endforeach()
