#pragma once
// The loopback server of http_test_server.py, run as a child process for the life of the object.

#include <string>
#include <vector>

#include <sys/types.h>

namespace kr::test {

class HttpTestServer {
public:
    // Starts the server and reads the port it bound; a server that does not start fails the test.
    HttpTestServer();
    // The same over HTTPS with a certificate and key of the given PEM files.
    HttpTestServer(const std::string& certificate, const std::string& key);
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    // Ends the server's input, which ends the server, and reaps it.
    ~HttpTestServer();

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    [[nodiscard]] std::string url(const std::string& path) const;
    // Sends one command line and returns the server's answer line, empty when none came.
    [[nodiscard]] std::string command(const std::string& line);

private:
    void start(const std::vector<std::string>& arguments);
    [[nodiscard]] std::string readLine();

    pid_t m_pid = -1;
    int m_to_server = -1;
    int m_from_server = -1;
    int m_port = 0;
    std::string m_scheme = "http";
    std::string m_buffer;
};

}  // namespace kr::test
