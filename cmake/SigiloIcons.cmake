# Renders SVG drawings to PNG at build time with rsvg-convert.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# sigilo_render_png(<out-var> <svg> <output-dir> <size>...)
function(sigilo_render_png out svg dir)
  get_filename_component(name ${svg} NAME_WLE)
  set(files)
  foreach(size IN LISTS ARGN)
    set(png ${dir}/${name}-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Rendering ${name} at ${size} px"
      VERBATIM)
    list(APPEND files ${png})
  endforeach()
  set(${out} ${${out}} ${files} PARENT_SCOPE)
endfunction()
