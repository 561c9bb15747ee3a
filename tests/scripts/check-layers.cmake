# Run by CTest: each layer's include folder lets a file reach the layers below it and
# refuses the rest. -DCOMPILER, -DLAYERS (the build tree's folder of layer folders) and
# -DWORK (a scratch folder in the build tree).
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# Compiles a file that includes header with target's layers; reached says whether it must.
function(expect target header reached)
  string(MAKE_C_IDENTIFIER "${target}_${header}" name)
  file(WRITE ${WORK}/${name}.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${LAYERS}/${target}
                          ${WORK}/${name}.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(reached AND NOT result EQUAL 0)
    set(failures "${failures}\n${target} cannot include ${header}:\n${errors}" PARENT_SCOPE)
  elseif(NOT reached AND result EQUAL 0)
    set(failures "${failures}\n${target} includes ${header}, which it must not reach" PARENT_SCOPE)
  elseif(NOT reached AND NOT errors MATCHES "${header}: No such file")
    set(failures "${failures}\n${target} failed on ${header} for another reason:\n${errors}"
        PARENT_SCOPE)
  endif()
endfunction()

expect(platform platform/PortBus.h TRUE)
expect(platform platform/host/Host.h FALSE)
expect(platform doorlib/session/SessionInfo.h FALSE)
expect(doorlib platform/PortBus.h TRUE)
expect(doorlib doorlib/serial/ComDriver.h TRUE)
expect(doorlib platform/host/Host.h FALSE)
expect(doorlib platform/sim/Sim.h FALSE)
expect(doorlib door/Beckon.h FALSE)
expect(door door/Beckon.h TRUE)
expect(door platform/host/Host.h FALSE)
expect(platform_host platform/host/Host.h TRUE)
expect(platform_host doorlib/session/SessionInfo.h FALSE)
expect(beckon platform/host/Host.h TRUE)
expect(doorinfo door/NodeFile.h TRUE)
expect(doorinfo platform/host/Host.h TRUE)
expect(doorinfo platform/sim/Sim.h FALSE)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
