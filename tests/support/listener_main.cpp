// SPDX-License-Identifier: MIT
// A tiny TCP listener for tests: listens on the given address and port, prints "ready"
// once listening, and waits until it is signalled.
//   test_listener <address> <port> [--ignore-term] [--fork]
// --fork: a child that shares the listening socket stays behind when the listener ends.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <address> <port> [--ignore-term] [--fork]\n", argv[0]);
        return 2;
    }
    const char* address = argv[1];
    const int port = std::atoi(argv[2]);
    bool forkChild = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);
        else if (std::strcmp(argv[i], "--fork") == 0)
            forkChild = true;
    }

    const bool v6 = std::strchr(address, ':') != nullptr;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc = -1;
    if (v6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address, &sa.sin6_addr);
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &sa.sin_addr);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    if (rc != 0 || listen(fd, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    if (forkChild && fork() == 0) {
        for (;;)
            pause();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
