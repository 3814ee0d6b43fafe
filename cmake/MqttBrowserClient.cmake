# The browser's MQTT client for the exported viewer page: the npm registry's
# "mqtt" package (MQTT.js, MIT), at exactly this version and checksum. Only
# its ready-made browser bundle is kept, in the build folder; nothing of it
# is committed and no node_modules are made (npm pack fetches the one
# package tarball). Without npm, or offline, the viewer export says the
# client is missing and everything else builds as before.
#
# Only the viewer export uses it: a build for running alone
# (OXEL_MQTT_BROWSER_CLIENT=OFF, what tools/run.sh configures) fetches
# nothing and needs no npm, but takes a bundle that an earlier build left in
# the build folder.
#
# Sets OXEL_MQTT_JS (the bundle) and OXEL_MQTT_JS_LICENSE, or leaves them empty.
set(OXEL_MQTT_JS_VERSION 5.17.0)
set(OXEL_MQTT_JS_SHA256 5bd045ae3e7890ac36c15a148a500f3b7925d424e180fc9eddb481ab72de8009)
option(OXEL_MQTT_BROWSER_CLIENT "Fetch the browser's MQTT client for the exported viewer page (npm)" ON)

set(mqtt_js_dir ${CMAKE_BINARY_DIR}/mqttjs-${OXEL_MQTT_JS_VERSION})
set(mqtt_js_tarball ${mqtt_js_dir}/mqtt-${OXEL_MQTT_JS_VERSION}.tgz)
set(OXEL_MQTT_JS "")
set(OXEL_MQTT_JS_LICENSE "")

# A build without the network (a chroot's suite, a package build) can be
# handed the tarball fetched before: OXEL_MQTT_JS_TARBALL, as a CMake
# variable or in the environment. It is held to the same checksum.
if(NOT OXEL_MQTT_JS_TARBALL AND DEFINED ENV{OXEL_MQTT_JS_TARBALL})
  set(OXEL_MQTT_JS_TARBALL "$ENV{OXEL_MQTT_JS_TARBALL}")
endif()

if(NOT OXEL_MQTT_BROWSER_CLIENT AND NOT EXISTS ${mqtt_js_dir}/package/dist/mqtt.min.js)
  message(STATUS "OXEL_MQTT_BROWSER_CLIENT is OFF: the viewer export lacks its MQTT client")
elseif(NOT EXISTS ${mqtt_js_dir}/package/dist/mqtt.min.js)
  file(MAKE_DIRECTORY ${mqtt_js_dir})
  find_program(NPM_EXECUTABLE npm)
  set(npm_result 1)
  if(OXEL_MQTT_JS_TARBALL AND EXISTS "${OXEL_MQTT_JS_TARBALL}")
    file(COPY_FILE "${OXEL_MQTT_JS_TARBALL}" ${mqtt_js_tarball})
    set(npm_result 0)
  elseif(NPM_EXECUTABLE)
    # npm's cache (~/.npm otherwise) stays in the build folder, and goes.
    execute_process(
      COMMAND ${NPM_EXECUTABLE} pack mqtt@${OXEL_MQTT_JS_VERSION} --pack-destination ${mqtt_js_dir}
              --cache ${mqtt_js_dir}/npm-cache --loglevel=error --no-audit --no-fund --no-update-notifier
      WORKING_DIRECTORY ${mqtt_js_dir}
      RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_output)
    file(REMOVE_RECURSE ${mqtt_js_dir}/npm-cache)
    # npm's reason in one line (a refused connection, a certificate it does
    # not trust), not its stack nor its log, which went with the cache.
    string(REGEX MATCH "request to [^\n]*" npm_error "${npm_output}")
    if(NOT npm_error)
      string(REGEX MATCH "[^\n]+" npm_error "${npm_output}")
    endif()
  else()
    message(STATUS "npm not found: the viewer export lacks its MQTT client")
  endif()
  if(npm_result EQUAL 0 AND EXISTS ${mqtt_js_tarball})
    file(SHA256 ${mqtt_js_tarball} got)
    if(got STREQUAL OXEL_MQTT_JS_SHA256)
      file(ARCHIVE_EXTRACT INPUT ${mqtt_js_tarball} DESTINATION ${mqtt_js_dir}
           PATTERNS package/dist/mqtt.min.js package/LICENSE.md)
    else()
      message(WARNING "mqtt@${OXEL_MQTT_JS_VERSION} has checksum ${got}, not the pinned one: not used")
    endif()
    file(REMOVE ${mqtt_js_tarball})
  elseif(NPM_EXECUTABLE OR OXEL_MQTT_JS_TARBALL)
    message(WARNING "mqtt@${OXEL_MQTT_JS_VERSION} could not be fetched (${npm_error}${OXEL_MQTT_JS_TARBALL}): "
                    "the viewer export lacks its MQTT client")
  endif()
endif()

if(EXISTS ${mqtt_js_dir}/package/dist/mqtt.min.js)
  set(OXEL_MQTT_JS ${mqtt_js_dir}/package/dist/mqtt.min.js)
  set(OXEL_MQTT_JS_LICENSE ${mqtt_js_dir}/package/LICENSE.md)
endif()
