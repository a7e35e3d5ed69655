"""The tracing behind tools/trace, tools/line_origins and tools/origins_page: one recording of a run
under gdb, one model of its steps and events, and the views of that model, the data flowing one way:
session and recorder → model → views → diagram → story and page → pages.

  session     builds a program (one of the ten or a file of one's own), runs it plainly and under
              gdb, under limits, and checks the two runs agree
  recorder    runs inside gdb: records steps, output and writes, blocks, constructions,
              assignments, swaps and destructions, and what each step changed of main's containers
  libstdcxx   what libstdc++ keeps where (one module per standard library)
  libcxx      what libc++ keeps where
  memory      reading the inferior's memory: pointers, a copy of the heap, a red-black tree's nodes
  names       C++ names as gdb prints them; types: the short type names a learner reads
  model       steps, events and output lines, with every object and block named, from a recording
  run         what the executables share: a model from a traced run, writing a result
  views       the listings and JSON Lines of the tools, and the comparison of two libraries
  diagram     the picture of memory after a step: boxes, texts and arrows, then SVG
  recordings  the models the documents are made from, one per program and library
  story       the page's words: where each output line comes from, what each step did
  page        the pages' markup (docs/index.html and one per program), with docs/page.css and docs/page.js inlined
  pages       the generated documents: docs/line_origins.md, docs/trace.md, the pages in docs/
"""
