# Assembles the web page in SITE_DIR from the page's sources in SOURCE_DIR
# and the emscripten MODULE (a script defining createPrimesplit):
#   primesplit-run.mjs    the module and run.js, exporting runPrimesplit
#   primesplit-worker.js  the module, run.js and worker.js inside one
#                         function, which the page turns into a worker
#                         (a file:// page may start no worker from a file)
#   index.html, style.css, page.js, copied.
file(READ "${MODULE}" module)
file(READ "${SOURCE_DIR}/run.js" run)
file(READ "${SOURCE_DIR}/worker.js" worker)
set(generated "// Generated from primesplit's web/ directory and its WebAssembly build.\n")

file(MAKE_DIRECTORY "${SITE_DIR}")
file(WRITE "${SITE_DIR}/primesplit-run.mjs"
     "${generated}${module}\n${run}\nexport { runPrimesplit };\n")
file(WRITE "${SITE_DIR}/primesplit-worker.js"
     "${generated}function primesplitWorker() {\n${module}\n${run}\n${worker}}\n")
foreach(name index.html style.css page.js)
  file(COPY_FILE "${SOURCE_DIR}/${name}" "${SITE_DIR}/${name}" ONLY_IF_DIFFERENT)
endforeach()
