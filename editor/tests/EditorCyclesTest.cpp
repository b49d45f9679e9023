// Opening and closing the editor 50 times while audio runs: in the sanitizer builds nothing leaks
// or is used after its end, and the audio thread keeps its pace throughout.

#include <gtest/gtest.h>

#include "editor/tests/EditorCycles.h"
#include "editor/tests/EditorTestSupport.h"

// The fixture gives the editors a preference folder of their own.
class EditorCycles : public editor_window_test::EditorFixture
{
};

TEST_F(EditorCycles, FiftyOpeningsAndClosingsWhileAudioRuns)
{
    const EditorCycleResult r = runEditorCycles(50, 60);
    // 50 editors of 60 ms each: the audio thread went on all the while (at least half its pace).
    EXPECT_GT(r.blocksWhileEditorsLived, 50 * 60 / 5 / 2);
    EXPECT_GT(r.blocks, r.blocksWhileEditorsLived);
    EXPECT_GT(r.framesInLastEditor, 0);
}
