# Makes the installation medium: the installer Setup beside its main archive
# Setup.pak, which carries the programs, the help file, the sample labels, the
# sample database, the icon (and its theme icons Quillo-<n>.png, which Setup
# installs into the hicolor theme) and the engine archive BDE.pak.
#   cmake -DOUT=<folder> -DSETUP=<Setup> -DQUILLO=<Quillo> -DREMOVA=<Remova>
#         -DPAK=<quillo_pak> -DMEDIUMFILES=<quillo_mediumfiles> -DSOURCE=<source tree>
#         -P medium.cmake
# The sample labels install under the names the uninstall list gives them.
# No System-folder archive (WinSys.pak) is made: nothing of the suite lives
# in that folder here, and the installer passes over a missing inner archive.
foreach(v OUT SETUP QUILLO REMOVA PAK MEDIUMFILES SOURCE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "medium.cmake: ${v} is not set")
  endif()
endforeach()

set(stage ${OUT}/.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${OUT} ${stage})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "medium.cmake: failed (${rc}): ${ARGN}")
  endif()
endfunction()

set(samples ${SOURCE}/samples)
run(${MEDIUMFILES} ${stage}/员工登记表.mdb members ${samples}/data/members.dbf
    ${samples}/membercard.tag ${stage}/会员证.tag ${stage}/Quillo.ico ${stage}/Quillo)
set(icons)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND icons Quillo-${size}.png=${stage}/Quillo-${size}.png)
endforeach()
run(${PAK} ${stage}/BDE.pak IDAPI.CFG=${SOURCE}/setup/medium/IDAPI.CFG)
run(${PAK} ${OUT}/Setup.pak
    Quillo=${QUILLO}
    Remova=${REMOVA}
    help.hlp=${samples}/help.hlp
    工作卡.tag=${samples}/workcard.tag
    会员证.tag=${stage}/会员证.tag
    名片1.tag=${samples}/businesscard.tag
    员工登记表.mdb=${stage}/员工登记表.mdb
    Quillo.ico=${stage}/Quillo.ico
    ${icons}
    BDE.pak=${stage}/BDE.pak)
file(COPY_FILE ${SETUP} ${OUT}/Setup)
file(CHMOD ${OUT}/Setup PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(REMOVE_RECURSE ${stage})
message(STATUS "Installation medium: ${OUT}/Setup, ${OUT}/Setup.pak")
