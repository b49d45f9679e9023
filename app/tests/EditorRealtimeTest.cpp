// The audio path under the realtime sanitizer while editors open and close: posting the editor's
// jobs, the rings' consumers coming and going and the editor's threads starting and ending never
// make a block allocate, lock or wait.

#include <gtest/gtest.h>

#include "editor/tests/EditorCycles.h"
#include "editor/tests/EditorTestSupport.h"

class EditorRealtime : public editor_window_test::EditorFixture
{
};

TEST_F(EditorRealtime, BlocksStayRealtimeSafeWhileTheEditorOpensAndCloses)
{
    ASSERT_TRUE(qzv::rt::checking());
    const EditorCycleResult r = runEditorCycles(50, 60);
    EXPECT_GT(r.blocksWhileEditorsLived, 50 * 60 / 5 / 2);
}
