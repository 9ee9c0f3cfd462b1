cmake_policy(VERSION 3.20)
# Fails unless every defined dynamic symbol of LIBRARY is one of the entry points.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(allowed
  _Z19qzcommon_jtQq0GW21fv
  _Z19qzcommon_xqO2U0T3wUPKhS0_jjjjPhS1_jjjj
  _Z19qzcommon_OXEGJHWLJaPKhS0_jjjjPhj
  _Z19qzcommon_3QHx3EwwnlPKhjjjPhS1_jj
  _Z22vellumCraft_yneFhnu7QxPKhjjjRjS1_S1_S1_S1_S1_S1_S1_
  _Z22vellumCraft_G6v4qdpugRPKhjjjjjjjjjjjPhjRjS2_
  _Z22vellumCraft_epVs6DykdrPKhjjjPhj)
string(REPLACE "\n" ";" lines "${symbols}")
set(found 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(NOT name IN_LIST allowed)
    message(SEND_ERROR "unexpected exported symbol: ${line}")
  else()
    math(EXPR found "${found} + 1")
  endif()
endforeach()
if(found EQUAL 0)
  message(FATAL_ERROR "no entry point exported")
endif()
message(STATUS "${found} entry points exported, nothing else")
