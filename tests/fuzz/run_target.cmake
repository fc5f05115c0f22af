# One CTest run of a fuzz target, the same every time: the committed seeds and
# RUNS inputs in all, generated from the random seed SEED, into an empty FOUND
# (what earlier runs generated would change what this one generates). The
# program runs without address-space randomisation: libFuzzer hashes code
# addresses into its tables of comparisons, so with randomisation two runs of
# one seed drift apart after a few thousand inputs.
#
#   cmake -DRUN=NAME.run -DFOUND=dir -DSEED=n -DRUNS=n -P run_target.cmake
#
# RUN holds the program, its options and its corpora, one a line (the first
# corpus is FOUND, where libFuzzer writes what it generates).
file(STRINGS ${RUN} run)
list(POP_FRONT run program)
file(REMOVE_RECURSE ${FOUND})
file(MAKE_DIRECTORY ${FOUND})
execute_process(COMMAND setarch -R ${program} -seed=${SEED} -runs=${RUNS} ${run} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program} found a failing input (exit ${result}): it is saved among the seeds, "
                      "named above (\"Test unit written to ...\"); commit it with the fix")
endif()
