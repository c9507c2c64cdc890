// velto_asset_server [--port N]: answers GET requests from the embedded-file table on 127.0.0.1 and prints
// "listening <port>" once ready. The responses carry the completed content security policy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "context/app_context.hpp"
#include "shell/assets.hpp"

namespace {

// Serves one connection on its own thread and closes fd at the end. ctx is only referenced, so it
// must outlive the thread.
void answer(int fd, const shell::Context& ctx) {
  std::string req;
  char buf[4096];
  // Reads up to the blank line that ends the head. A peer that closes early or a head of 64 KiB
  // also ends the loop, and the answer is then made from what came.
  while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, size_t(n));
  }
  auto sp1 = req.find(' ');
  // The target lies between the first two spaces: "GET /a.js?v=1 HTTP/1.1" has them at 3 and 13,
  // giving "/a.js?v=1", which is then cut to "/a.js". With fewer than two spaces the path is "/".
  auto sp2 = sp1 == std::string::npos ? sp1 : req.find(' ', sp1 + 1);
  std::string path = sp2 == std::string::npos ? "/" : req.substr(sp1 + 1, sp2 - sp1 - 1);
  if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  auto r = shell::serve_asset(ctx.assets, ctx.config.csp, path);
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                     "\r\nContent-Type: " + r.mime_type + "\r\nContent-Length: " + std::to_string(r.body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n";
  for (auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
  head += "\r\n";
  std::string out = head + r.body;
  for (size_t off = 0; off < out.size();) {
    // One send may take only part of the data, so off counts what has gone out.
    ssize_t n = send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += size_t(n);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  // Stops one short of the end, so a final --port without a value is ignored.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  // Static, so that it outlives main's own variables: the detached threads keep using it.
  static const auto ctx = velto::app_context(velto::embedded_assets());
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0) {
    std::perror("velto_asset_server");
    return 1;
  }
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose at bind, so the real port is read back before it is printed.
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("listening %d\n", ntohs(addr.sin_port));
  // Output to a pipe is buffered, and without the flush a program waiting for this line would not
  // see it.
  std::fflush(stdout);
  for (;;) {
    int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // std::thread copies its arguments unless told otherwise; cref makes all the threads share the
    // one context.
    std::thread(answer, c, std::cref(ctx)).detach();
  }
}
