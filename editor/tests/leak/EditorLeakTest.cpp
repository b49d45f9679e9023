// Opening and closing the editor while audio runs leaks nothing, checked by the leak checker with
// its exit-time check on. The test runs this program twice more, with one opening and with fifty:
// each child checks for leaks in-process right after its openings (while every library is still
// loaded, so anything unreachable is ours to answer for) and again at its exit. The OpenGL driver
// keeps a few blocks for the process (the test environment keeps it loaded, so they stay
// reachable); whatever the exit check finds is allowed only if one opening and fifty leave exactly
// the same report. Anything an opening leaks makes the reports differ, or fails the in-process
// check outright.
//
// Built only with the address sanitizer (the only build that can see a leak).

#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ui/tests/TestFonts.h"
#include "editor/tests/EditorCycles.h"
#include "editor/tests/EditorTestSupport.h"

namespace
{

[[maybe_unused]] const bool gFonts = qzv::editor::test::installTestFonts();

namespace fs = std::filesystem;

constexpr const char* kOpeningsVariable = "QZV_EDITOR_LEAK_OPENINGS";
// The exit code the children's leak checker uses when it found something at exit.
constexpr int kLeakExitCode = 23;

// ---- the child: openings and the in-process check ---------------------------------------------

class EditorLeakChild : public editor_window_test::EditorFixture
{
};

// Run only by the parent below (disabled tests are neither listed nor run otherwise).
TEST_F(EditorLeakChild, DISABLED_Openings)
{
    const char* text = std::getenv(kOpeningsVariable);
    ASSERT_NE(text, nullptr);
    const int openings = std::atoi(text);
    ASSERT_GT(openings, 0);
    const EditorCycleResult r = runEditorCycles(openings, 60);
    EXPECT_GT(r.blocksWhileEditorsLived, 0);
    EXPECT_GT(r.framesInLastEditor, 0);
    // Every editor, its OpenGL thread and its context are gone; the driver is still loaded, so
    // whatever it keeps is reachable, and an unreachable block is a leak of this program.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a leak after " << openings << " opening(s)";
}

// ---- the parent: two children and their reports -----------------------------------------------

struct ChildRun
{
    int exitCode = -1;
    std::string output;
    std::string leakReport;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ChildRun runChild(int openings, const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path output = folder / "output.txt";
    const fs::path log = folder / "leaks";
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setenv(kOpeningsVariable, std::to_string(openings).c_str(), 1);
        // Leak check at exit on; the report into a file of its own, so that it can be compared.
        const std::string asan = "detect_leaks=1:abort_on_error=0:exitcode=" + std::to_string(kLeakExitCode) +
                                 ":log_path=" + log.string();
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        if (std::FILE* out = std::freopen(output.c_str(), "w", stdout))
            static_cast<void>(out);
        ::dup2(::fileno(stdout), 2);
        ::execl("/proc/self/exe", "editor_leak_child", "--gtest_also_run_disabled_tests",
                "--gtest_filter=EditorLeakChild.DISABLED_Openings", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ChildRun run;
    if (pid < 0)
        return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readFile(output);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("leaks", 0) == 0)
            run.leakReport += readFile(entry.path());
    return run;
}

// One leak of a report: its kind, size and count, and its stack with addresses left out (they
// move with every run): functions and the library or file they are in.
std::vector<std::string> leakEntries(const std::string& report)
{
    static const std::regex header(R"(^(Direct|Indirect) leak of \d+ byte\(s\) in \d+ object\(s\) allocated from:)");
    static const std::regex frame(R"(^\s+#\d+ 0x[0-9a-f]+ (?:in (\S+) )?\(?([^+():]*))");
    std::vector<std::string> entries;
    std::istringstream lines(report);
    std::string line;
    std::string* current = nullptr;
    while (std::getline(lines, line))
    {
        std::smatch m;
        if (std::regex_search(line, m, header))
        {
            entries.push_back(line);
            current = &entries.back();
        }
        else if (current != nullptr && std::regex_search(line, m, frame))
            *current += "\n  " + m[1].str() + " " + m[2].str();
        else
            current = nullptr;
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(EditorLeaks, FiftyOpeningsWhileAudioRunsLeaveTheReportOfOne)
{
    char pattern[] = "/tmp/qzv_editor_leaks_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;

    const ChildRun one = runChild(1, root / "one");
    const ChildRun fifty = runChild(50, root / "fifty");
    for (const ChildRun* run : {&one, &fifty})
    {
        // 0: nothing at exit either; kLeakExitCode: only the exit check found something.
        ASSERT_TRUE(run->exitCode == 0 || run->exitCode == kLeakExitCode) << run->exitCode << "\n" << run->output;
        EXPECT_NE(run->output.find("[  PASSED  ] 1 test"), std::string::npos) << run->output;
    }
    // Whatever the exit check found after one opening is what it finds after fifty, entry for
    // entry with the same sizes and counts: the driver's blocks for the process, nothing per
    // opening.
    const auto once = leakEntries(one.leakReport);
    const auto often = leakEntries(fifty.leakReport);
    EXPECT_EQ(once, often) << "after one opening:\n" << one.leakReport << "\nafter fifty:\n" << fifty.leakReport;
    EXPECT_EQ(one.exitCode, fifty.exitCode);
    // An exit report that could not be read would compare equal to an empty one.
    EXPECT_EQ(one.exitCode == kLeakExitCode, !once.empty()) << one.leakReport;
    if (!once.empty())
        std::printf("exit-time report, the same after one and after fifty openings:\n%s\n", one.leakReport.c_str());
    std::error_code error;
    fs::remove_all(root, error);
}

} // namespace
