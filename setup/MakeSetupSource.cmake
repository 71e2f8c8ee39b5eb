# Fills a setup source folder (cmake -P): the programs and the help file compressed in the LZ
# format with mscompress under names ending in "_", the readme, the manual, the heartbeat sound
# and the setup program itself.
#   -DOUT=folder -DMORRACK=file -DZELVAN=file -DHELP=file -DORNIVEL=file -DREADME=file
#   -DMANUAL=file -DSOUND=file -DMSCOMPRESS=program
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(pair "MORRACK;Morrack.exe;Morrack.EX_" "ZELVAN;Zelvan.exe;Zelvan.EX_" "HELP;Zelvan.hlp;Zelvan.HL_")
  list(GET pair 0 var)
  list(GET pair 1 plain)
  list(GET pair 2 packed)
  file(COPY_FILE ${${var}} ${OUT}/${plain})
  execute_process(COMMAND ${MSCOMPRESS} ${OUT}/${plain} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mscompress failed on ${plain}")
  endif()
  file(RENAME ${OUT}/${plain}_ ${OUT}/${packed})
  file(REMOVE ${OUT}/${plain})
endforeach()
file(COPY_FILE ${README} ${OUT}/Quillet.doc)
file(COPY_FILE ${MANUAL} ${OUT}/PELLORY.PDF)
file(COPY_FILE ${SOUND} ${OUT}/Thumpa.wav)
file(COPY_FILE ${ORNIVEL} ${OUT}/Ornivel)
