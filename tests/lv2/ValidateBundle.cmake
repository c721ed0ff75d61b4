# Runs the LV2 project's validator over an LV2 bundle's descriptions.
#
# Fails on any error the accepted list does not name, and on any accepted
# entry that no error matches any more, so the list cannot outlive the faults
# it excuses. Warnings are printed but never fail.
#
# Arguments:
#   -DBUNDLE=<bundle directory>     every .ttl file in it is checked
#   -DACCEPTED=<accepted list>      see accepted-errors.txt for the format
#   -DPLUGIN_URI=<uri>              optional: load the plug-in with lv2info too
#   -DVALIDATOR=<name or path>      optional: defaults to lv2_validate
cmake_minimum_required(VERSION 3.22)

# CMake rewraps the text of a fatal error, which would break the printed
# statements apart, so the details go out as they are and the error is short.
function(fail_with details)
    message("${details}")
    message(FATAL_ERROR "The LV2 bundle's descriptions fail the check: see above.")
endfunction()

if(NOT VALIDATOR)
    set(VALIDATOR lv2_validate)
endif()

find_program(validator_path NAMES "${VALIDATOR}" NO_CACHE)
find_program(sord_validate_path NAMES sord_validate NO_CACHE)
find_program(sordi_path NAMES sordi NO_CACHE)
if(NOT validator_path OR NOT sord_validate_path OR NOT sordi_path)
    fail_with("The LV2 validator is missing (looked for ${VALIDATOR}, sord_validate and sordi): install the Debian packages lv2-dev and sordi.")
endif()

if(NOT EXISTS "${BUNDLE}/manifest.ttl")
    fail_with("No LV2 bundle at ${BUNDLE}: build the LV2 target first.")
endif()
if(NOT EXISTS "${ACCEPTED}")
    fail_with("Accepted list not found: ${ACCEPTED}")
endif()

file(GLOB ttl_files "${BUNDLE}/*.ttl")
list(SORT ttl_files)

set(failures "")

# A file the validator cannot parse is skipped by it rather than reported as
# an error, so every file is parsed on its own first.
foreach(ttl IN LISTS ttl_files)
    execute_process(COMMAND "${sordi_path}" "${ttl}"
        RESULT_VARIABLE parse_rc OUTPUT_QUIET ERROR_VARIABLE parse_err)
    if(NOT parse_rc EQUAL 0 OR parse_err MATCHES "error")
        string(APPEND failures "${ttl} does not parse:\n${parse_err}\n")
    endif()
endforeach()

# In CMake ';' separates list items and '[' ']' keep items together, and the
# report's literals may hold any of them: they are swapped for control
# characters while parsing and swapped back for printing.
string(ASCII 29 kSemicolon)
string(ASCII 30 kOpen)
string(ASCII 31 kClose)

function(protect text out)
    string(REPLACE ";" "${kSemicolon}" text "${text}")
    string(REPLACE "[" "${kOpen}" text "${text}")
    string(REPLACE "]" "${kClose}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(unprotect text out)
    string(REPLACE "${kSemicolon}" ";" text "${text}")
    string(REPLACE "${kOpen}" "[" text "${text}")
    string(REPLACE "${kClose}" "]" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# '*' in an accepted pattern stands for any text; everything else is literal.
function(glob_to_regex glob out)
    set(rx "${glob}")
    foreach(special "\\" "." "+" "?" "^" "$" "(" ")" "|")
        string(REPLACE "${special}" "\\${special}" rx "${rx}")
    endforeach()
    string(REPLACE "*" ".*" rx "${rx}")
    set(${out} "^${rx}$" PARENT_SCOPE)
endfunction()

# --- The accepted list ------------------------------------------------------
file(READ "${ACCEPTED}" accepted_text)
protect("${accepted_text}" accepted_text)
string(REPLACE "\n" ";" accepted_lines "${accepted_text}")

set(entry_count 0)
set(have_reason FALSE)
set(line_number 0)
foreach(line IN LISTS accepted_lines)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    if(line MATCHES "^#")
        set(have_reason TRUE)
        continue()
    endif()
    unprotect("${line}" shown)
    if(NOT have_reason)
        string(APPEND failures "${ACCEPTED}:${line_number}: entry has no reason in a comment above it: ${shown}\n")
    endif()
    set(have_reason FALSE)
    string(REPLACE " | " ";" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 4)
        string(APPEND failures "${ACCEPTED}:${line_number}: expected 'message | subject | predicate | object': ${shown}\n")
        continue()
    endif()
    set(e ${entry_count})
    set(entry_${e}_text "${shown}")
    set(entry_${e}_hits 0)
    set(index 0)
    foreach(part msg subj pred obj)
        list(GET fields ${index} glob)
        string(STRIP "${glob}" glob)
        glob_to_regex("${glob}" entry_${e}_${part})
        math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR entry_count "${entry_count} + 1")
endforeach()

# --- The validator's report -----------------------------------------------
execute_process(COMMAND "${validator_path}" ${ttl_files}
    RESULT_VARIABLE validate_rc
    OUTPUT_VARIABLE report
    ERROR_VARIABLE report)

protect("${report}" report)
string(REPLACE "\n" ";" report_lines "${report}")

set(error_count 0)
set(accepted_count 0)
set(unexpected_count 0)
set(reported_count "")
set(warnings "")
set(unexpected "")
set(in_error FALSE)

# Each error reads "error: <message>", then the offending statement's
# subject, predicate and object on indented lines of their own.
macro(finish_error)
    if(in_error)
        math(EXPR error_count "${error_count} + 1")
        set(matched FALSE)
        if(entry_count GREATER 0)
            math(EXPR last_entry "${entry_count} - 1")
            foreach(e RANGE ${last_entry})
                if(cur_msg MATCHES "${entry_${e}_msg}" AND cur_subj MATCHES "${entry_${e}_subj}"
                   AND cur_pred MATCHES "${entry_${e}_pred}" AND cur_obj MATCHES "${entry_${e}_obj}")
                    math(EXPR entry_${e}_hits "${entry_${e}_hits} + 1")
                    set(matched TRUE)
                    break()
                endif()
            endforeach()
        endif()
        if(matched)
            math(EXPR accepted_count "${accepted_count} + 1")
        else()
            math(EXPR unexpected_count "${unexpected_count} + 1")
            string(APPEND unexpected
                "  error: ${cur_msg}\n"
                "    subject:   ${cur_subj}\n"
                "    predicate: ${cur_pred}\n"
                "    object:    ${cur_obj}\n")
        endif()
        set(in_error FALSE)
    endif()
endmacro()

foreach(line IN LISTS report_lines)
    # finish_error() matches regular expressions of its own, so each line's
    # capture is taken before calling it.
    if(line MATCHES "^error: (.*)$")
        set(message_text "${CMAKE_MATCH_1}")
        finish_error()
        set(in_error TRUE)
        set(cur_msg "${message_text}")
        set(cur_fields 0)
        set(cur_subj "")
        set(cur_pred "")
        set(cur_obj "")
    elseif(in_error AND line MATCHES "^       (.*)$")
        set(value "${CMAKE_MATCH_1}")
        if(cur_fields EQUAL 0)
            set(cur_subj "${value}")
        elseif(cur_fields EQUAL 1)
            set(cur_pred "${value}")
        elseif(cur_fields EQUAL 2)
            set(cur_obj "${value}")
        else()
            string(APPEND cur_msg " ${value}")
        endif()
        math(EXPR cur_fields "${cur_fields} + 1")
    elseif(line MATCHES "^Found ([0-9]+) errors? among")
        set(count_text "${CMAKE_MATCH_1}")
        finish_error()
        set(reported_count "${count_text}")
    elseif(line MATCHES "^Skipping file (.*)$")
        set(skipped "${CMAKE_MATCH_1}")
        finish_error()
        list(FIND ttl_files "${skipped}" ours)
        if(ours GREATER -1)
            string(APPEND failures "The validator could not read ${skipped}\n")
        else()
            # The vocabulary list Debian's lv2_validate passes names a file the
            # package does not ship.
            string(APPEND warnings "  ${line}\n")
        endif()
    elseif(NOT line STREQUAL "")
        finish_error()
        string(APPEND warnings "  ${line}\n")
    endif()
endforeach()
finish_error()

# An error count that differs from the validator's own means the report was
# not understood, and an empty parse must not pass for a clean bundle.
if(reported_count STREQUAL "")
    string(APPEND failures "The validator printed no summary (exit status ${validate_rc}).\n")
elseif(NOT reported_count EQUAL error_count)
    string(APPEND failures "The validator reports ${reported_count} errors but ${error_count} were parsed.\n")
endif()
if(NOT validate_rc MATCHES "^[01]$")
    string(APPEND failures "The validator failed to run (exit status ${validate_rc}).\n")
endif()

unprotect("${warnings}" warnings)
unprotect("${unexpected}" unexpected)

if(NOT warnings STREQUAL "")
    message(STATUS "Validator warnings and notes (these do not fail):\n${warnings}")
endif()

set(summary "${error_count} errors: ${accepted_count} accepted, ${unexpected_count} unexpected")
if(entry_count GREATER 0)
    math(EXPR last_entry "${entry_count} - 1")
    foreach(e RANGE ${last_entry})
        unprotect("${entry_${e}_text}" text)
        string(APPEND summary "\n  ${entry_${e}_hits} x ${text}")
        if(entry_${e}_hits EQUAL 0)
            string(APPEND failures "Accepted entry no longer matches any error, remove it: ${text}\n")
        endif()
    endforeach()
endif()
message(STATUS "${summary}")

if(unexpected_count GREATER 0)
    string(APPEND failures "${unexpected_count} errors are not in the accepted list:\n${unexpected}")
endif()

# Only a bundle that parsed and validated is worth loading the way a host does.
if(failures STREQUAL "" AND PLUGIN_URI)
    find_program(lv2info_path NAMES lv2info NO_CACHE)
    if(lv2info_path)
        get_filename_component(bundle_parent "${BUNDLE}" DIRECTORY)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env "LV2_PATH=${bundle_parent}:/usr/lib/lv2"
                    "${lv2info_path}" "${PLUGIN_URI}"
            RESULT_VARIABLE info_rc
            OUTPUT_VARIABLE info_out
            ERROR_VARIABLE info_err)
        string(FIND "${info_out}" "${PLUGIN_URI}" uri_at)
        if(NOT info_rc EQUAL 0 OR uri_at EQUAL -1)
            string(APPEND failures "lv2info could not load ${PLUGIN_URI} (exit status ${info_rc}):\n${info_err}\n")
        else()
            message(STATUS "lv2info loads ${PLUGIN_URI}")
        endif()
    else()
        message(STATUS "lv2info not installed (lilv-utils): loading the plug-in with it skipped")
    endif()
endif()

if(NOT failures STREQUAL "")
    fail_with("${failures}")
endif()
