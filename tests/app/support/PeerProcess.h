#pragma once

// Runs the test peer program (or a copy of it under another name) as a child
// process with pipes to its standard input and output, for tests that need a
// second process: a second running copy of a program, a process that holds a
// log file open, a program start of its own.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mixora::test
{

class PeerProcess
{
public:
    // Starts the program with the arguments; extraEnvironment entries
    // ("NAME=value") are added to this process's environment.
    PeerProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& extraEnvironment = {})
    {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);

        std::vector<std::string> args;
        args.push_back(program);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // The extra variables replace those of the same name.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& extra : extraEnvironment)
                replaced = replaced || extra.compare(0, name.size(), name) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (::posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        mStdin = toChild[1];
        mStdout = fromChild[0];
    }

    ~PeerProcess()
    {
        CloseStdin();
        if (mPid > 0 && !mReaped)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mStdout >= 0)
            ::close(mStdout);
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return mPid > 0; }

    // The next line of the child's output without its line feed; empty at
    // the end of the output or after the time-out (generous: the machine may
    // be loaded).
    std::string ReadLine(int timeoutMs = 30000)
    {
        for (;;)
        {
            const auto newline = mBuffer.find('\n');
            if (newline != std::string::npos)
            {
                std::string line = mBuffer.substr(0, newline);
                mBuffer.erase(0, newline + 1);
                return line;
            }
            pollfd p{mStdout, POLLIN, 0};
            const int ready = ::poll(&p, 1, timeoutMs);
            if (ready <= 0)
                return std::string();
            char chunk[4096];
            const ssize_t n = ::read(mStdout, chunk, sizeof chunk);
            if (n <= 0)
            {
                std::string rest;
                rest.swap(mBuffer);
                return rest;
            }
            mBuffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Every remaining line until the child closes its output.
    std::vector<std::string> ReadAllLines(int timeoutMs = 30000)
    {
        for (;;)
        {
            pollfd p{mStdout, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::read(mStdout, chunk, sizeof chunk);
            if (n <= 0)
                break;
            mBuffer.append(chunk, static_cast<size_t>(n));
        }
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t newline; (newline = mBuffer.find('\n', start)) != std::string::npos; start = newline + 1)
            lines.push_back(mBuffer.substr(start, newline - start));
        if (start < mBuffer.size())
            lines.push_back(mBuffer.substr(start));
        mBuffer.clear();
        return lines;
    }

    void CloseStdin()
    {
        if (mStdin >= 0)
            ::close(mStdin);
        mStdin = -1;
    }

    // The exit status, -1 when the child did not end normally.
    int Wait()
    {
        CloseStdin();
        if (mPid <= 0)
            return -1;
        int status = 0;
        if (!mReaped && ::waitpid(mPid, &status, 0) == mPid)
        {
            mReaped = true;
            mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return mExitCode;
    }

private:
    pid_t mPid = -1;
    int mStdin = -1;
    int mStdout = -1;
    bool mReaped = false;
    int mExitCode = -1;
    std::string mBuffer;
};

// Copies the file (an executable) to the path, keeping it executable.
inline bool CopyExecutable(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n)
        {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

// A fresh folder below the temporary folder, removed with its content at
// the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/mixora-app-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TempFolder()
    {
        if (!mPath.empty())
            Remove(mPath);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    static void Remove(const std::string& path)
    {
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode))
        {
            ::chmod(path.c_str(), 0700);
            if (auto* dir = ::opendir(path.c_str()))
            {
                std::vector<std::string> names;
                while (auto* e = ::readdir(dir))
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        names.emplace_back(e->d_name);
                ::closedir(dir);
                for (const auto& n : names)
                    Remove(path + "/" + n);
            }
            ::rmdir(path.c_str());
        }
        else
        {
            ::unlink(path.c_str());
        }
    }

    std::string mPath;
};

} // namespace mixora::test
