"""The tracing behind tools/trace and tools/line_origins: one recording of a run under gdb, one
model of its steps and events, and the views of that model.

  session     builds a program, runs it plainly and under gdb, and checks the two agree
  recorder    runs inside gdb: records steps, output, allocations, constructions, destructions
  libstdcxx   what libstdc++ keeps where (one module per standard library)
  libcxx      what libc++ keeps where
  model       steps, events and output lines, with every object named, from a recording
  views       the listings and JSON Lines of both tools, and the comparison of two libraries
  pages       the generated documents
"""
