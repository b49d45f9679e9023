#pragma once

// Running qzv_host from the end-to-end tests: a scratch folder per test and the host's exit code
// and output.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace host_test
{

namespace fs = std::filesystem;

struct HostRun
{
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

inline std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A scratch folder per test, also used as HOME so that plug-ins installed in ~/.lv2 or ~/.vst3
// cannot stand in for the ones under test.
class Scratch
{
public:
    Scratch()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        mDir = fs::temp_directory_path() / ("qzv_host_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    ~Scratch() { fs::remove_all(mDir); }
    std::string path(const std::string& file) const { return (mDir / file).string(); }
    std::string dir() const { return mDir.string(); }

private:
    fs::path mDir;
};

// Runs qzv_host with the scratch folder as HOME; `environment` ("NAME=value ..." words, already
// quoted where needed) goes before the command, and `launcher` (a command that runs the host in
// its turn, such as setpriv with its options) before the host. `host`: another copy of the host
// to run (one another user can reach), else the build's.
inline HostRun runHost(const Scratch& scratch, const std::vector<std::string>& args, const std::string& environment = {},
                       const std::string& launcher = {}, const std::string& host = QZV_HOST_EXE)
{
    std::string command = "HOME=";
    command += quote(scratch.dir());
    command += " ";
    if (!environment.empty())
        command += environment + " ";
    if (!launcher.empty())
        command += launcher + " ";
    command += quote(host);
    for (const auto& a : args)
    {
        command += ' ';
        command += quote(a);
    }
    command += " 2>&1";
    HostRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    while (const auto n = std::fread(chunk, 1, sizeof chunk, pipe))
        run.output.append(chunk, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace host_test
