#pragma once

// Runs a check in a child process that the file mode binds: as root (which reads any file
// whatever its mode) the child gives up root for the "nobody" user first, after handing it the
// folder the check works in. The check returns what went wrong, empty when nothing did.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qzv::test {

constexpr uid_t kUnprivilegedId = 65534; // "nobody" on Debian

// Gives the folder tree to the unprivileged user when running as root, so that it can make and
// change files there, and lets it pass through the folders above (a test's private temporary
// folder among them).
inline void handToUnprivilegedUser(const std::filesystem::path& folder)
{
    if (::getuid() != 0)
        return;
    std::error_code error;
    for (std::filesystem::path above = folder.parent_path(); !above.empty() && above != above.root_path();
         above = above.parent_path())
        std::filesystem::permissions(above, std::filesystem::perms::others_exec, std::filesystem::perm_options::add,
                                     error);
    [[maybe_unused]] const int top = ::chown(folder.c_str(), kUnprivilegedId, kUnprivilegedId);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        [[maybe_unused]] const int each = ::lchown(it->path().c_str(), kUnprivilegedId, kUnprivilegedId);
}

// The check's failures ("" when it passed), or why the child could not run it. Bounded: a
// child that hangs is killed after timeout and reported.
inline std::string runUnprivileged(const std::filesystem::path& folder, const std::function<std::string()>& check,
                                   std::chrono::seconds timeout = std::chrono::seconds(60))
{
    handToUnprivilegedUser(folder);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no fork";
    if (pid == 0)
    {
        ::close(pipeFds[0]);
        std::string result;
        if (::getuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0))
            result = "could not leave root";
        else
            result = check();
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0)
        {
            const ssize_t n = ::write(pipeFds[1], data, left);
            if (n <= 0)
                break;
            data += n;
            left -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string output;
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                output.append(chunk, std::size_t(n));
    });
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool hung = false;
    while (::waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            hung = true;
            ::kill(pid, SIGABRT); // its core or stack shows where it stood
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    ::close(pipeFds[0]);
    if (hung)
        return "the check did not finish in time; " + output;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the check's process failed; " + output;
    return output;
}

} // namespace qzv::test
