/*
 * Runs a Python HTTP server as a child process and talks to it over two pipes: commands go to its
 * standard input, and answers come back as lines on its standard output. start() spawns it and
 * reads the first line as its port, which url() then uses. command() sends one line and waits for
 * one answer, so commands must not overlap. The destructor closes the command pipe to make the
 * child end, then collects it. Problems are reported as test failures, not as exceptions.
 */
#include "tests/platform/http/HttpTestServer.h"

#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Python.h"

extern char** environ;

namespace kr::test {

namespace {
// A working server answers within milliseconds; this bound only ends a broken run.
constexpr int kPatienceMilliseconds = 30000;
}  // namespace

HttpTestServer::HttpTestServer() {
    start({});
}

HttpTestServer::HttpTestServer(const std::string& certificate, const std::string& key) : m_scheme("https") {
    start({"--tls", certificate, key});
}

void HttpTestServer::start(const std::vector<std::string>& arguments) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the child. If it inherited the write end
    // of its own input, it would not see the end of that input when the parent closes its copy.
    // The duplicates made by dup2 below do not carry the flag and stay open.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    const std::string script = std::string(sourceDir()) + "/tests/platform/http/http_test_server.py";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // These pointers refer to the strings' own storage, so script and arguments have to stay
    // unchanged until posix_spawn() has returned.
    std::vector<char*> argv = {const_cast<char*>(pythonPath()), const_cast<char*>(script.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, pythonPath(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. While it held output[1], reading would not report end
    // of file after the child's exit.
    close(input[0]);
    close(output[1]);
    // Stored before the check for failure, so the destructor closes both even when nothing was
    // spawned.
    m_to_server = input[1];
    m_from_server = output[0];
    // posix_spawn() returns the error number itself instead of setting errno. The pid is
    // unspecified after a failure, so it is reset to keep the destructor from waiting for it.
    if (spawned != 0) {
        m_pid = -1;
        ADD_FAILURE() << "posix_spawn: " << std::strerror(spawned);
        return;
    }
    const std::string port = readLine();
    // If no line arrives, the text is empty, atoi gives 0 and the check below fails.
    m_port = std::atoi(port.c_str());
    EXPECT_GT(m_port, 0) << "the test server did not start";
}

HttpTestServer::~HttpTestServer() {
    // Closing has to come before the wait, because the end of input is what tells the server to
    // stop.
    if (m_to_server >= 0) {
        close(m_to_server);
    }
    if (m_pid > 0) {
        // The server ends at the end of its input; a server stuck past that is killed.
        int status = 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMilliseconds);
        // With WNOHANG the result is 0 while the child still runs; its pid or an error ends the
        // loop.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                // A killed child must still be collected, or it would remain as a zombie.
                waitpid(m_pid, &status, 0);
                ADD_FAILURE() << "the test server did not stop";
                break;
            }
            usleep(1000);
        }
    }
    if (m_from_server >= 0) {
        close(m_from_server);
    }
}

std::string HttpTestServer::url(const std::string& path) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string HttpTestServer::command(const std::string& line) {
    const std::string text = line + "\n";
    if (m_to_server < 0 ||
        write(m_to_server, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ADD_FAILURE() << "cannot write to the test server";
        return {};
    }
    return readLine();
}

std::string HttpTestServer::readLine() {
    for (;;) {
        // One read may bring part of a line or more than one, so the rest stays in m_buffer for
        // the next call: from "ok\n1 1" this returns "ok" and keeps "1 1".
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        pollfd ready{m_from_server, POLLIN, 0};
        // A result of 0 is a timeout and a negative one an error; both give an empty line. The
        // time limit starts anew for each read.
        if (m_from_server < 0 || poll(&ready, 1, kPatienceMilliseconds) <= 0) {
            ADD_FAILURE() << "the test server did not answer";
            return {};
        }
        char chunk[4096];
        const ssize_t n = read(m_from_server, chunk, sizeof chunk);
        if (n <= 0) {
            ADD_FAILURE() << "the test server closed its output";
            return {};
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace kr::test
