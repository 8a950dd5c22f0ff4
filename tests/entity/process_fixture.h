// A second process of a test: this test executable started again (/proc/self/exe) to run one
// test, with environment variables naming what it works on. Every wait is bounded; a child
// that outlives its handle is killed and reaped, so a failing test leaves no process behind.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace procfix {

constexpr int CHILD_LIMIT_MS = 60000;

class Child {
  public:
    // Runs the test `test_name` (a gtest filter) in a new process of this executable, with
    // the variables `env` set there. Running() is false when the start failed.
    Child(const std::string& test_name,
          const std::vector<std::pair<std::string, std::string>>& env) {
        // Everything the new process gets is made before the fork: the child only calls execve.
        std::string program = "child", filter = "--gtest_filter=" + test_name;
        std::vector<std::string> variables;
        for (const auto& [name, value] : env)
            variables.push_back(name + "=" + value);
        for (char** v = environ; *v; ++v) {
            const std::string variable = *v;
            bool replaced = false;
            for (const auto& [name, value] : env)
                replaced = replaced || variable.compare(0, name.size() + 1, name + "=") == 0;
            if (!replaced)
                variables.push_back(variable);
        }
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char* const argv[] = {program.data(), filter.data(), nullptr};
        pid = fork();
        if (pid == 0) {
            execve("/proc/self/exe", argv, envp.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running() const { return pid > 0; }
    // The exit code once the child ended (killed first when it runs past limit_ms), or -1
    // when it was killed or ended by a signal.
    int Wait(int limit_ms = CHILD_LIMIT_MS) {
        if (pid <= 0)
            return -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                break;
            if (done < 0 || std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid = -1;
};

// The value of an environment variable, "" when unset.
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline std::string Read_Host_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline bool Write_Host_File(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// The environment variables through which a reloading child learns its files.
struct Reload_Variables {
    const char* save_in;  // the saved game to load
    const char* text;     // the text the child compares its loaded fields with
    const char* save_out; // where it saves the loaded game again

    // In the loading process: the host path of the saved game to load, "" when the test runs
    // on its own (not started by the reloading test).
    std::string Save_In_Path() const { return Env(save_in); }
    // The text of the fields its load must give.
    std::string Fields_Text() const { return Read_Host_File(Env(text)); }
    // Writes its own save of the loaded game where the reloading test reads it.
    bool Write_Save_Out(const std::string& bytes) const {
        return Write_Host_File(Env(save_out), bytes);
    }
};

// Runs the test `child_test` twice as a new process: generation 2 loads "game1.sav" and saves
// "game2.sav", generation 3 loads that and saves "game3.sav" (host paths through `host`).
inline void Run_Reload_Generations(const char* child_test, const Reload_Variables& variables,
                                   const std::string& text,
                                   const std::function<std::string(const std::string&)>& host) {
    for (int generation : {2, 3}) {
        SCOPED_TRACE(generation);
        const std::string out = host("game" + std::to_string(generation) + ".sav");
        Child loader(child_test,
                     {{variables.save_in, host("game" + std::to_string(generation - 1) + ".sav")},
                      {variables.text, text},
                      {variables.save_out, out}});
        ASSERT_TRUE(loader.Running());
        ASSERT_EQ(0, loader.Wait());
        ASSERT_TRUE(std::ifstream(out).good()) << "the loading process wrote no save";
    }
}

// The saves of one game: the first, made by the reloading test, and the two that the loading
// processes of Reload_In_New_Processes made of it.
struct Reload_Saves {
    explicit Reload_Saves(std::string first_save) : first(std::move(first_save)) {}
    std::string first, second, third;
};

// Hands a saved game and the text of its fields to two generations of loading processes: writes
// them as "game1.sav" and "game.txt" into the host folder, runs Run_Reload_Generations and reads
// the saves "game2.sav" and "game3.sav" back (a fatal failure of the test when one is missing).
inline void Reload_In_New_Processes(const char* child_test, const Reload_Variables& variables,
                                    const std::string& folder, const std::string& fields_text,
                                    Reload_Saves& saves) {
    const auto host = [&folder](const std::string& name) { return folder + "/" + name; };
    const std::string text = host("game.txt");
    ASSERT_TRUE(Write_Host_File(host("game1.sav"), saves.first));
    ASSERT_TRUE(Write_Host_File(text, fields_text));
    Run_Reload_Generations(child_test, variables, text, host);
    if (::testing::Test::HasFatalFailure())
        return;
    saves.second = Read_Host_File(host("game2.sav"));
    saves.third = Read_Host_File(host("game3.sav"));
}

// One direction of a byte channel between the processes (a pipe the child inherits).
struct Pipe {
    int read_fd = -1, write_fd = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_fd = fds[0];
            write_fd = fds[1];
        }
    }
    ~Pipe() {
        if (read_fd >= 0)
            close(read_fd);
        if (write_fd >= 0)
            close(write_fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

inline bool Send(int fd, const void* data, size_t size) {
    return write(fd, data, size) == ssize_t(size);
}

// Reads exactly `size` bytes from fd, calling step() between polls; false when the limit
// passes or the other end is closed first.
inline bool Receive(int fd, void* data, size_t size, const std::function<void()>& step,
                    int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    size_t got = 0;
    while (got < size) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            const ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
            continue;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace procfix
