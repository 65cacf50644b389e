# Run by CPack before it packages: a package's program must hold no path of
# the build or source tree, so it is built without the build tree's help file.
if(CPACK_ZVORN_BUILD_TREE_HELP)
  message(FATAL_ERROR "configure the package's build with -DZVORN_BUILD_TREE_HELP=OFF: "
                      "with it on, the program holds the paths of this build and source tree")
endif()
