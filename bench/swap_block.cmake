# Writes OUTPUT: the shader SOURCE with the block named BLOCK (the lines from
# "//@begin BLOCK" to "//@end BLOCK", both included) replaced by the text of
# the file WITH. Run as cmake -DSOURCE=... -DBLOCK=... -DWITH=... -DOUTPUT=...
# -P swap_block.cmake.
file(READ "${SOURCE}" text)
file(READ "${WITH}" replacement)
set(begin_mark "\n//@begin ${BLOCK}\n")
set(end_mark "\n//@end ${BLOCK}\n")
string(FIND "${text}" "${begin_mark}" begin)
string(FIND "${text}" "${end_mark}" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "${SOURCE}: no block '${BLOCK}' between //@begin ${BLOCK} and //@end ${BLOCK}")
endif()
math(EXPR head_length "${begin} + 1")
string(LENGTH "${end_mark}" end_length)
math(EXPR tail_start "${end} + ${end_length}")
string(SUBSTRING "${text}" 0 ${head_length} head)
string(SUBSTRING "${text}" ${tail_start} -1 tail)
# A note for whoever opens the result, after the first line (the #version).
get_filename_component(source_name "${SOURCE}" NAME)
get_filename_component(with_name "${WITH}" NAME)
get_filename_component(with_dir "${WITH}" DIRECTORY)
get_filename_component(pair_name "${with_dir}" NAME)
string(FIND "${head}" "\n" first_line_end)
math(EXPR after_first_line "${first_line_end} + 1")
string(SUBSTRING "${head}" 0 ${after_first_line} first_line)
string(SUBSTRING "${head}" ${after_first_line} -1 head)
set(note "// Made by the build from data/${source_name}, its ${BLOCK} block swapped for\n// bench/pairs/${pair_name}/${with_name}: edit those, not this file.\n")
file(WRITE "${OUTPUT}" "${first_line}${note}${head}${replacement}${tail}")
