# Runs ValidateBundle.cmake on small made-up bundles: a checker that always
# passed, or misread the validator's report, would make the bundle's own check
# worthless.
# Arguments: -DCHECKER=<ValidateBundle.cmake> -DWORK=<scratch directory>
cmake_minimum_required(VERSION 3.22)

file(REMOVE_RECURSE "${WORK}")

# One parameter carrying an accepted kind of error. Its label, like the
# literal below, holds the characters that CMake treats as list syntax.
set(parameter_ttl [=[
@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<urn:example:fixture:switch>
	a lv2:Parameter ;
	rdfs:label "Switch; [on]" ;
	lv2:portProperty lv2:toggled .
]=])
set(undescribed_ttl [=[
<urn:example:fixture:switch> <urn:example:fixture:undescribed> "a; [b]" .
]=])
set(toggled_entry [=[
# Accepted for the fixture's sake.
Subject not in domain <http://lv2plug.in/ns/lv2core#Port> | urn:example:fixture:* | http://lv2plug.in/ns/lv2core#portProperty | http://lv2plug.in/ns/lv2core#toggled
]=])
set(undescribed_entry [=[
# Accepted for the fixture's sake.
Use of undefined property | * | urn:example:fixture:undescribed | *
]=])

file(WRITE "${WORK}/clean/manifest.ttl" "${parameter_ttl}")
file(WRITE "${WORK}/stray/manifest.ttl" "${parameter_ttl}")
file(WRITE "${WORK}/stray/extra.ttl" "${undescribed_ttl}")
file(WRITE "${WORK}/broken/manifest.ttl" "${parameter_ttl}")
file(WRITE "${WORK}/broken/extra.ttl" "<urn:example:fixture:switch> <urn:example:fixture:p\n")
file(WRITE "${WORK}/toggled.txt" "${toggled_entry}")
file(WRITE "${WORK}/toggled-and-undescribed.txt" "${toggled_entry}\n${undescribed_entry}")

set(failures "")

function(run_checker case bundle accepted validator)
    set(extra "")
    if(validator)
        set(extra "-DVALIDATOR=${validator}")
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${WORK}/${bundle}" "-DACCEPTED=${WORK}/${accepted}" ${extra}
                -P "${CHECKER}"
        RESULT_VARIABLE rc
        OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    set(case "${case}" PARENT_SCOPE)
    set(rc "${rc}" PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
endfunction()

function(fail_case detail)
    set(failures "${failures}${case}: ${detail}\n--- checker output ---\n${out}\n" PARENT_SCOPE)
endfunction()

function(expect_output needle)
    string(FIND "${out}" "${needle}" at)
    if(at EQUAL -1)
        set(failures "${failures}${case}: output lacks '${needle}'\n--- checker output ---\n${out}\n" PARENT_SCOPE)
    endif()
endfunction()

run_checker("only accepted errors" clean toggled.txt "")
if(NOT rc EQUAL 0)
    fail_case("failed although every error is accepted")
endif()
expect_output("1 errors: 1 accepted, 0 unexpected")

run_checker("an error outside the list" stray toggled.txt "")
if(rc EQUAL 0)
    fail_case("passed with an error that is not accepted")
endif()
# Printed in full, with the literal intact.
expect_output("predicate: urn:example:fixture:undescribed\n    object:    a; [b]")
string(FIND "${out}" "no longer matches" stale_at)
if(NOT stale_at EQUAL -1)
    fail_case("called a matched entry stale")
endif()

run_checker("an entry nothing matches" clean toggled-and-undescribed.txt "")
if(rc EQUAL 0)
    fail_case("passed with a stale accepted entry")
endif()
expect_output("no longer matches any error, remove it: Use of undefined property")

run_checker("a file that does not parse" broken toggled.txt "")
if(rc EQUAL 0)
    fail_case("passed with a file the validator cannot read")
endif()
expect_output("extra.ttl does not parse")

run_checker("no validator installed" clean toggled.txt morkhaal-no-such-validator)
if(rc EQUAL 0)
    fail_case("passed without a validator")
endif()
expect_output("install the Debian packages lv2-dev and sordi")

if(NOT failures STREQUAL "")
    message("${failures}")
    message(FATAL_ERROR "The LV2 checker misjudged a made-up bundle: see above.")
endif()
message(STATUS "The checker fails and passes where it should")
