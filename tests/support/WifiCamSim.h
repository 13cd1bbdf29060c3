/*
 * Starts the simulator as a child process, learns its port from the first line it prints, and
 * sends it key presses over HTTP. The constructor waits for that line, so port() and address() can
 * be used as soon as it returns. A failed start leaves the port at 0.
 */
#pragma once
// The wificamsim program on a loopback port, started for one test and
// killed afterwards.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class WifiCamSim {
 public:
  // args: extra arguments after the program name.
  explicit WifiCamSim(std::vector<std::string> args) {
    std::vector<std::string> all = {std::string(ORBIVUE_BIN_DIR) + "/wificamsim"};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The first line names the port.
    FILE* f = ::fdopen(out[0], "r");
    // If the child ends without printing, fgets() sees the end of the pipe, because the parent's
    // write end is already closed.
    char line[128] = {};
    if (f && std::fgets(line, sizeof line, f)) std::sscanf(line, "listening 127.0.0.1:%d", &port_);
    if (f) std::fclose(f);
  }
  ~WifiCamSim() { Kill(); }
  void Kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      // A second Kill(), such as the destructor's, then does nothing.
      pid_ = -1;
    }
  }
  // Presses a camera key (POST /sim/key).
  bool Press(int key) const {
    CURL* c = curl_easy_init();
    if (!c) return false;
    const std::string url = "http://" + address() + "/sim/key";
    const std::string body = std::to_string(key);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // curl keeps only the pointer to the body, so the string must live until the transfer is done.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 2000L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    long status = 0;
    const bool ok = curl_easy_perform(c) == CURLE_OK &&
                    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                    status == 200;
    curl_easy_cleanup(c);
    return ok;
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
