# Library files that compile on their own rather than in a batch with their library's other files:
# each defines a helper (in its anonymous namespace) under a name another file of the library also
# uses, or asks JUCE for headers (X11) before its first include. Paths from the repository's root.
set(QZV_LIBRARIES_COMPILED_ALONE
    ui/framework/WYNWindowEvents.cpp
    visualisers/WYNSketchPublic.cpp
)
