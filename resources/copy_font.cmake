# Copies the share-card font into the build tree, or says how to get it.
if(NOT EXISTS "${SOURCE}")
  message(FATAL_ERROR "The share-card font is missing: ${SOURCE}\n"
                      "Run scripts/bootstrap to install the resources' npm packages.")
endif()
get_filename_component(target_dir "${TARGET}" DIRECTORY)
file(MAKE_DIRECTORY "${target_dir}")
file(COPY_FILE "${SOURCE}" "${TARGET}")
